// Probing a Linux machine for the installer: default root, free space, an older till folder.
#include <sys/statvfs.h>

#include <cerrno>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/plat/legacy.h"
#include "internal/plat/machine.h"
#include "internal/plat/probe.h"
#include "internal/plat/user_dirs.h"

namespace bl {

std::string Posix::DefaultRoot() { return DefaultRootFrom(kSystemRoot, DataHome()); }

Result<uint64_t> Posix::FreeBytes(const std::string& path) {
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
