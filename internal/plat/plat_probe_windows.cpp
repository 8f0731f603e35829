// Probing the machine for the installer: the default install root, free space, and an older,
// hand-made till folder.
#include <windows.h>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/base/utf16.h"
#include "internal/plat/env.h"
#include "internal/plat/legacy.h"
#include "internal/plat/legacy.h"
#include "internal/plat/windows.h"

namespace bl {
namespace {

// "C:\" unless SystemDrive names another drive.
std::string systemDrive() {
  std::string d = EnvVar("SystemDrive");
  return (d.empty() ? "C:" : d) + "\\";
}

// Creates (or truncates) the file for reading and writing and deletes it again.
bool canWriteIn(const std::string& dir) {
  std::wstring probe = Widen(Join(dir, ".write-test"));
  HANDLE h = CreateFileW(probe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  DeleteFileW(probe.c_str());  // a probe file left behind does no harm
  return true;
}

}  // namespace

std::string Windows::DefaultRoot() {
  std::string first = Join(systemDrive(), "Brightledge", "EPOS");
  // The first choice stays even when only the file test fails; the second is not tried here.
  if (MkdirAll(first) && canWriteIn(first)) return first;
  return Join(EnvVar("LOCALAPPDATA"), "Brightledge", "EPOS");
}

Result<uint64_t> Windows::FreeBytes(const std::string& path) {
  if (path.find('\0') != std::string::npos) return Fail(ErrInvalid().Wrap("GetDiskFreeSpaceEx(" + Quote(path) + ")"));
  ULARGE_INTEGER forCaller{};
  // The bytes this user may still use (disk quotas count), not the volume's whole free space.
  if (!GetDiskFreeSpaceExW(Widen(path).c_str(), &forCaller, nullptr, nullptr))
    return Fail(Error::Last("GetDiskFreeSpaceEx(" + path + ")"));
  return forCaller.QuadPart;
}

std::optional<LegacyInstall> Windows::FindLegacy() {
  const std::string drive = systemDrive(), profile = EnvVar("USERPROFILE");
  std::vector<std::string> candidates = {Join(drive, "Brightledge", "brightledge-epos-till"),
                                         Join(drive, "brightledge-epos-till")};
  // Without USERPROFILE these two would be relative to the working folder: leave them out.
  if (!profile.empty()) {
    candidates.push_back(Join(profile, "Brightledge", "brightledge-epos-till"));
    candidates.push_back(Join(profile, "Desktop", "brightledge-epos-till"));
  }
  const std::string local = EnvVar("LOCALAPPDATA");
  return FindLegacyAmong(candidates, local.empty() ? "" : Join(local, "BrightledgeTill"));
}

}  // namespace bl
