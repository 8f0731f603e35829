#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "internal/base/file.h"

namespace bl {

namespace {

// Reads errno before anything else can change it.
Error lastErr(const char* op, const std::string& path) {
  int code = errno;
  return Error::FromCode(std::error_code(code, std::generic_category()), std::string(op) + "(" + path + ")");
}

Error notOpen(const char* op, const std::string& path) {
  return Error::FromCode(std::make_error_code(std::errc::bad_file_descriptor), std::string(op) + "(" + path + ")");
}

int fd(intptr_t h) { return static_cast<int>(h); }

// The process's umask, read once: reading it means setting it, which must not race with
// files being created, so it is read the first time a scratch file is made.
mode_t processUmask() {
  static const mode_t mask = [] {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return mask;
}

FileIdentity identity(const struct stat& st) {
  FileIdentity id;
  id.volume = uint64_t(st.st_dev);
  id.index = uint64_t(st.st_ino);
  id.size = int64_t(st.st_size);
  id.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  id.changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return id;
}

Result<intptr_t> openWith(const std::string& path, int flags, int perms) {
  int d;
  do d = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(perms & 07777));
  while (d < 0 && errno == EINTR);
  if (d < 0) return Fail(lastErr("open", path));
  return intptr_t(d);
}

}  // namespace

Result<File> File::OpenRead(const std::string& path) {
  auto h = openWith(path, O_RDONLY, 0);
  if (!h) return Fail(h.error());
  return File(*h, path);
}

// No share modes here: a POSIX file can always be opened, renamed or removed by others.
Result<File> File::OpenHeld(const std::string& path) { return OpenRead(path); }

Result<File> File::CreateScratch(const std::string& in) {
  (void)processUmask();  // read now, before the file is given a name on another thread
  const char* env = std::getenv("TMPDIR");
  const std::string dir = !in.empty() ? in : env && *env ? env : "/tmp";
  // O_TMPFILE makes no name at all (without O_EXCL it can be given one later); where the
  // file system cannot, a name that is removed at once.
  if (auto h = openWith(dir, O_TMPFILE | O_RDWR, 0600)) return File(*h, dir + "/(scratch)");
  std::string name = dir + "/bl-scratch-XXXXXX";
  int d = ::mkostemp(name.data(), O_CLOEXEC);
  if (d < 0) return Fail(lastErr("open", name));
  ::unlink(name.c_str());
  return File(intptr_t(d), name);
}

Result<void> File::KeepScratchAs(const std::string& path, int perms) {
  if (!IsOpen()) return Fail(notOpen("link", path));
  // A file made with O_TMPFILE can be linked through its descriptor's entry in /proc; one
  // whose name was removed cannot (ENOENT), nor one on another file system (EXDEV).
  const std::string self = "/proc/self/fd/" + std::to_string(fd(h_));
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0)
    return Fail(lastErr("link", path));
  // The umask applies, as it does for a created file.
  if (::fchmod(fd(h_), static_cast<mode_t>(perms & 07777 & ~processUmask())) != 0) {
    auto err = lastErr("chmod", path);
    ::unlink(path.c_str());
    return Fail(err);
  }
  path_ = path;
  return Ok();
}

Result<File> File::Create(const std::string& path, int perms, Share) {
  auto h = openWith(path, O_WRONLY | O_CREAT | O_TRUNC, perms);
  if (!h) return Fail(h.error());
  return File(*h, path);
}

Result<File> File::OpenAppend(const std::string& path) {
  auto h = openWith(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (!h) return Fail(h.error());
  return File(*h, path);
}

Result<size_t> File::Read(char* buf, size_t n) {
  if (!IsOpen()) return Fail(notOpen("read", path_));
  ssize_t got;
  do got = ::read(fd(h_), buf, n);
  while (got < 0 && errno == EINTR);
  if (got < 0) return Fail(lastErr("read", path_));
  return size_t(got);
}

Result<size_t> File::ReadAt(uint64_t offset, char* buf, size_t n) {
  if (!IsOpen()) return Fail(notOpen("read", path_));
  ssize_t got;
  do got = ::pread(fd(h_), buf, n, static_cast<off_t>(offset));
  while (got < 0 && errno == EINTR);
  if (got < 0) return Fail(lastErr("read", path_));
  return size_t(got);
}

Result<void> File::WriteAll(std::string_view bytes) {
  if (!IsOpen()) return Fail(notOpen("write", path_));
  while (!bytes.empty()) {
    ssize_t put = ::write(fd(h_), bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return Fail(lastErr("write", path_));
    bytes.remove_prefix(size_t(put));
  }
  return Ok();
}

Result<void> File::Sync() {
  if (::fsync(fd(h_)) != 0) return Fail(lastErr("fsync", path_));
  return Ok();
}

Result<void> File::Seek(uint64_t offset) {
  if (::lseek(fd(h_), static_cast<off_t>(offset), SEEK_SET) < 0) return Fail(lastErr("seek", path_));
  return Ok();
}

Result<int> File::Perms() {
  struct stat st;
  if (::fstat(fd(h_), &st) != 0) return Fail(lastErr("stat", path_));
  return int(st.st_mode & 0777);
}

Result<int64_t> File::Size() {
  struct stat st;
  if (::fstat(fd(h_), &st) != 0) return Fail(lastErr("stat", path_));
  return int64_t(st.st_size);
}

Result<FileIdentity> File::Identity() {
  struct stat st;
  if (::fstat(fd(h_), &st) != 0) return Fail(lastErr("stat", path_));
  return identity(st);
}

Result<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Fail(lastErr("stat", path));
  return identity(st);
}

Result<void> File::CloseChecked() {
  if (!IsOpen()) return Ok();
  // close(2) must not be retried on EINTR: the descriptor is gone either way.
  if (::close(fd(std::exchange(h_, kNone))) != 0 && errno != EINTR) return Fail(lastErr("close", path_));
  return Ok();
}

Result<void> RenameOnce(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return Fail(lastErr("rename", from + ", " + to));
  return Ok();
}

}  // namespace bl
