#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "internal/core/nativefile.h"

namespace bl {

namespace {

constexpr intptr_t kClosed = -1;

Error osError(const char* op, const std::string& path) { return Error::Last(std::string(op) + "(" + path + ")"); }

}  // namespace

Result<std::unique_ptr<NativeFile>> NativeFile::OpenRead(const std::string& path) {
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(osError("open", path));
  return std::unique_ptr<NativeFile>(new NativeFile(fd, path));
}

Result<std::unique_ptr<NativeFile>> NativeFile::Create(const std::string& path, int perms) {
  int fd;
  do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(perms & 07777));
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(osError("open", path));
  return std::unique_ptr<NativeFile>(new NativeFile(fd, path));
}

NativeFile::~NativeFile() { Close(); }

Result<size_t> NativeFile::Read(char* buf, size_t n) {
  for (;;) {
    ssize_t got = ::read(static_cast<int>(h_), buf, n);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return Fail(osError("read", path_));
  }
}

Result<void> NativeFile::WriteAll(const char* data, size_t n) {
  while (n > 0) {
    ssize_t put = ::write(static_cast<int>(h_), data, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return Fail(osError("write", path_));
    }
    data += put;
    n -= static_cast<size_t>(put);
  }
  return Ok();
}

Result<void> NativeFile::Sync() {
  if (::fsync(static_cast<int>(h_)) != 0) return Fail(osError("sync", path_));
  return Ok();
}

Result<int> NativeFile::Perms() {
  struct stat st;
  if (::fstat(static_cast<int>(h_), &st) != 0) return Fail(osError("stat", path_));
  return static_cast<int>(st.st_mode & 0777);
}

Result<int64_t> NativeFile::Size() {
  struct stat st;
  if (::fstat(static_cast<int>(h_), &st) != 0) return Fail(osError("stat", path_));
  return static_cast<int64_t>(st.st_size);
}

Result<void> NativeFile::CloseChecked() {
  if (h_ == kClosed) return Ok();
  int fd = static_cast<int>(h_);
  h_ = kClosed;
  // close(2) must not be retried on EINTR: the descriptor is gone either way.
  if (::close(fd) != 0 && errno != EINTR) return Fail(osError("close", path_));
  return Ok();
}

}  // namespace bl
