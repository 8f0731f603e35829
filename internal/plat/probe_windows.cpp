// Probing the machine for the installer: the default install root, free space, and an older,
// hand-made till folder.
#include <windows.h>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/base/utf16.h"
#include "internal/plat/env.h"
#include "internal/plat/legacy.h"
#include "internal/plat/machine.h"
#include "internal/plat/probe.h"

namespace bl {
namespace {

// "C:\" unless SystemDrive names another drive.
std::string systemDrive() {
  std::string d = EnvVar("SystemDrive");
  return (d.empty() ? "C:" : d) + "\\";
}

}  // namespace

Result<void> Windows::CheckSystem() {
  // GetVersionEx answers what the program's manifest declares support for, and a
  // compatibility setting can make it lie further; the kernel's own answer cannot.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto get = ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                   : nullptr;
  OSVERSIONINFOW v{};
  v.dwOSVersionInfoSize = sizeof v;
  // Without an answer the version is not held against the computer: the live check remains.
  if (!get || get(&v) != 0) return Ok();
  return WindowsVersionSupported(v.dwMajorVersion, v.dwMinorVersion, v.dwBuildNumber);
}

std::string Windows::DefaultRoot() {
  return FirstWritable(Join(systemDrive(), "Brightledge", "EPOS"), Join(EnvVar("LOCALAPPDATA"), "Brightledge", "EPOS"));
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
