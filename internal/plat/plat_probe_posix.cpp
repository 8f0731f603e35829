// Probing a Linux machine for the installer: default root, free space, an older till folder.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/plat/posix.h"
#include "internal/plat/posix_dirs.h"
#include "internal/plat/posix_probe.h"

namespace bl {

// Finds where a Linux till can be installed, how much room there is and whether an older till is
// present. The default root is the system-wide folder if a file can be created in it, otherwise a
// folder under the user's data. An older till is looked for in the home and desktop folders, with
// its profile under that same data folder.
std::string DefaultRootFrom(const std::string& systemWide, const std::string& userData) {
  if (MkdirAll(systemWide)) {
    std::string probe = Join(systemWide, ".write-test");
    // A folder that exists may still refuse new files, so only creating one settles the choice.
    int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
      return systemWide;
    }
  }
  return Join(userData, "brightledge", "epos");
}

std::vector<std::string> LegacyCandidates(const std::string& home, const std::string& desktop) {
  std::vector<std::string> out;
  // An empty home would turn these into paths relative to the working folder.
  if (!home.empty()) {
    out.push_back(Join(home, "Brightledge", "brightledge-epos-till"));
    out.push_back(Join(home, "brightledge-epos-till"));
  }
  if (!desktop.empty()) out.push_back(Join(desktop, "brightledge-epos-till"));
  return out;
}

std::string LegacyProfile(const std::string& userData) { return Join(userData, "BrightledgeTill"); }

std::string Posix::DefaultRoot() { return DefaultRootFrom(kSystemRoot, DataHome()); }

Result<uint64_t> Posix::FreeBytes(const std::string& path) {
  // c_str() would be read only up to the NUL, so statvfs would measure a different, shorter path.
  if (path.find('\0') != std::string::npos) return Fail("statvfs: the path holds a NUL character");
  struct statvfs st;
  if (::statvfs(path.c_str(), &st) != 0) return Fail(Error::Last("statvfs " + path));
  // f_bavail, not f_bfree: the blocks this user may take, without the share kept for root.
  return uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
}

std::optional<LegacyInstall> Posix::FindLegacy() {
  std::string data = DataHome();
  return FindLegacyAmong(LegacyCandidates(HomeDir(), DesktopDir()), data.empty() ? "" : LegacyProfile(data));
}

}  // namespace bl
