/*
 * Works out install roots and the places of an older till from folders handed in as arguments.
 * FirstWritable tries its first choice on the disk, while the fallback and the older till's paths
 * are only joined, not looked at. A separate check refuses Windows versions below 10.
 */
#include "internal/plat/probe.h"

#include "internal/base/file.h"
#include "internal/base/fsutil.h"
#include "internal/base/path.h"

namespace bl {

namespace {

bool canWriteIn(const std::string& dir) {
  const std::string probe = Join(dir, ".write-test");
  if (!File::Create(probe, 0644)) return false;  // closed again at once
  (void)RemoveFile(probe);  // a probe file left behind does no harm
  return true;
}

}  // namespace

std::string FirstWritable(const std::string& first, const std::string& fallback) {
  // The folder must exist before the probe file can be created in it.
  if (MkdirAll(first) && canWriteIn(first)) return first;
  return fallback;
}

std::string DefaultRootFrom(const std::string& systemWide, const std::string& userData) {
  return FirstWritable(systemWide, Join(userData, "brightledge", "epos"));
}

std::vector<std::string> LegacyCandidates(const std::string& home, const std::string& desktop) {
  std::vector<std::string> out;
  if (!home.empty()) {
    out.push_back(Join(home, "Brightledge", "brightledge-epos-till"));
    out.push_back(Join(home, "brightledge-epos-till"));
  }
  if (!desktop.empty()) out.push_back(Join(desktop, "brightledge-epos-till"));
  return out;
}

Result<void> WindowsVersionSupported(unsigned major, unsigned minor, unsigned build) {
  // The major number alone decides: 6.3 fails and 10.0 passes, while minor and build only fill the
  // message.
  if (major >= 10) return Ok();
  return Fail("Windows " + std::to_string(major) + "." + std::to_string(minor) + " (build " + std::to_string(build) +
              ") is older than Windows 10, the oldest the till's Node.js runs on");
}

std::string LegacyProfile(const std::string& userData) { return Join(userData, "BrightledgeTill"); }

}  // namespace bl
