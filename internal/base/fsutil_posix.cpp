// The file primitives' system layer on Linux and other POSIX systems.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "internal/base/fsutil.h"

namespace bl {

namespace {

// Each call here goes straight to the system and keeps nothing between calls. The helper builds
// the error from the operation's name, the path and the system's last error, so it must run
// directly after the call that failed, before another call can change errno. Questions and
// permission changes follow links, while removal acts on the link itself.
Error osError(const char* op, const std::string& path) { return Error::Last(std::string(op) + "(" + path + ")"); }

}  // namespace

Result<void> MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) return Fail(osError("mkdir", path));
  return Ok();
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Result<void> FileStatus(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Fail(osError("stat", path));
  return Ok();
}

Result<Clock::time_point> ModTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Fail(osError("stat", path));
  // Seconds and nanoseconds are added before the cast, so 10 s and 500000000 ns become 10.5 s;
  // only what is finer than the clock's own tick is cut off.
  auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(since));
}

bool IsDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<void> RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return Ok();
  // unlink(2) of a folder fails with EISDIR on Linux and EPERM elsewhere; only then is
  // rmdir's answer the one that counts.
  if (errno != EISDIR && errno != EPERM) return Fail(osError("remove", path));
  if (::rmdir(path.c_str()) == 0) return Ok();
  return Fail(osError("remove", path));
}

Result<int64_t> FileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Fail(osError("stat", path));
  return static_cast<int64_t>(st.st_size);
}

Result<void> SetWritable(const std::string& path, bool writable) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Fail(osError("stat", path));
  // The mask drops the file type bits and keeps setuid, setgid and sticky. Only the owner's bit
  // changes: 0444 becomes 0644 when made writable, 0755 becomes 0555 when not.
  mode_t mode = st.st_mode & 07777;
  mode = writable ? (mode | S_IWUSR) : (mode & ~S_IWUSR);
  if (::chmod(path.c_str(), mode) != 0) return Fail(osError("chmod", path));
  return Ok();
}

}  // namespace bl
