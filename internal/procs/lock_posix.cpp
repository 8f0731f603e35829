#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/procs/lock.h"

namespace bl {

namespace {

// An open file description lock over the whole file: it belongs to the opened file itself, not
// to the process, so a second opening in the same process is refused like another process,
// and closing some other descriptor of the file (a probe's) never lets it go.
struct flock wholeFile(short type) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  return l;
}

Error lockError(int err, const std::string& call, const std::string& path) {
  return Error::FromCode(std::error_code(err, std::generic_category()), call + "(" + path + ")");
}

}  // namespace

Result<LockResult> TryLock(const std::string& root) {
  const std::string path = LockFile(root);
  if (auto made = MkdirAll(Dir(path)); !made) return Fail(made.error());
  // 0600 and no links followed: another account can neither open the file to lock it (not
  // even for a shared lock, which would block ours) nor point it elsewhere; only an account
  // that can write the root's data\run can make a file of its own there. Close-on-exec keeps
  // children from holding the lock.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd < 0) return Fail(lockError(errno, "open", path));
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    return Fail(lockError(err, "fstat", path));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return Fail(lockError(EINVAL, "open", path));  // a folder or device planted in its place
  }
  if (st.st_uid == geteuid()) (void)fchmod(fd, 0600);  // a file left wider by hand is narrowed
  struct flock l = wholeFile(F_WRLCK);
  if (fcntl(fd, F_OFD_SETLK, &l) != 0) {
    int err = errno;
    close(fd);
    if (err == EAGAIN || err == EACCES) return LockResult{};
    return Fail(lockError(err, "fcntl(F_OFD_SETLK)", path));
  }
  auto once = std::make_shared<std::once_flag>();
  LockResult r;
  r.taken = true;
  r.release = [once, fd] { std::call_once(*once, [fd] { close(fd); }); };
  return r;
}

bool IsLocked(const std::string& root) {
  const std::string path = LockFile(root);
  // Opened for reading and only asked: the probe never takes the lock, so it can never make a
  // TryLock fail, and a missing file means no holder.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct flock l = wholeFile(F_WRLCK);
  bool held = fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
  close(fd);
  return held;
}

}  // namespace bl
