#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "internal/base/osfile.h"

namespace bl::osfile {

namespace {

// Reads errno before anything else can change it.
Error lastErr(const char* op, const std::string& path) {
  int code = errno;
  return Error::FromCode(std::error_code(code, std::generic_category()), std::string(op) + "(" + path + ")");
}

Result<Handle> openWith(const char* op, const std::string& path, int flags, int perms) {
  int fd;
  do fd = ::open(path.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(perms & 07777));
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(lastErr(op, path));
  return Handle(fd);
}

}  // namespace

Result<Handle> OpenRead(const std::string& path) { return openWith("open", path, O_RDONLY, 0); }

// No share modes here: a POSIX file can always be opened, renamed or removed by others.
Result<Handle> CreateTrunc(const std::string& path, int perms, Share) {
  return openWith("open", path, O_WRONLY | O_CREAT | O_TRUNC, perms);
}

Result<Handle> OpenAppend(const std::string& path) {
  return openWith("open", path, O_WRONLY | O_CREAT | O_APPEND, 0644);
}

Result<size_t> Read(Handle h, char* buf, size_t n, const std::string& path) {
  ssize_t got;
  do got = ::read(int(h), buf, n);
  while (got < 0 && errno == EINTR);
  if (got < 0) return Fail(lastErr("read", path));
  return size_t(got);
}

Result<void> WriteAll(Handle h, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t put = ::write(int(h), bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return Fail(lastErr("write", path));
    bytes.remove_prefix(size_t(put));
  }
  return Ok();
}

Result<void> Sync(Handle h, const std::string& path) {
  if (::fsync(int(h)) != 0) return Fail(lastErr("fsync", path));
  return Ok();
}

Result<void> Close(Handle h, const std::string& path) {
  // close(2) must not be retried on EINTR: the descriptor is gone either way.
  if (::close(int(h)) != 0 && errno != EINTR) return Fail(lastErr("close", path));
  return Ok();
}

Result<int> Perms(Handle h, const std::string& path) {
  struct stat st;
  if (::fstat(int(h), &st) != 0) return Fail(lastErr("stat", path));
  return int(st.st_mode & 0777);
}

Result<int64_t> Size(Handle h, const std::string& path) {
  struct stat st;
  if (::fstat(int(h), &st) != 0) return Fail(lastErr("stat", path));
  return int64_t(st.st_size);
}

Result<void> Rename(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return Fail(lastErr("rename", from + ", " + to));
  return Ok();
}

}  // namespace bl::osfile
