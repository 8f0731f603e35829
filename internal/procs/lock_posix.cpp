#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>

#include "internal/procs/lock.h"

namespace bl {

namespace {

// The abstract address "\0BrightledgeEPOS-<key>": its length is exact (no terminator), and
// bind and connect must pass the same length to mean the same name.
struct LockAddress {
  sockaddr_un addr{};
  socklen_t len = 0;
  std::string shown;  // "@BrightledgeEPOS-<key>", as the system's tools print abstract names
};

LockAddress lockAddress(const std::string& root) {
  std::string name = LockName(root);
  name.erase(0, name.find('\\') + 1);  // the part after "Local\"
  LockAddress a;
  a.addr.sun_family = AF_UNIX;
  a.addr.sun_path[0] = '\0';
  std::memcpy(a.addr.sun_path + 1, name.data(), name.size());  // 28 bytes, well inside sun_path
  a.len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  a.shown = "@" + name;
  return a;
}

}  // namespace

Result<LockResult> TryLock(const std::string& root) {
  LockAddress a = lockAddress(root);
  // A datagram socket that is bound and never read: nothing can queue up on it, and
  // close-on-exec keeps children from holding the lock.
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(Error::Last("socket(" + a.shown + ")"));
  if (bind(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.len) != 0) {
    int err = errno;
    close(fd);
    if (err == EADDRINUSE) return LockResult{};
    return Fail(Error::FromCode(std::error_code(err, std::generic_category()), "bind(" + a.shown + ")"));
  }
  auto once = std::make_shared<std::once_flag>();
  LockResult r;
  r.taken = true;
  r.release = [once, fd] { std::call_once(*once, [fd] { close(fd); }); };
  return r;
}

bool IsLocked(const std::string& root) {
  LockAddress a = lockAddress(root);
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Connecting a datagram socket only looks the name up: it succeeds exactly while a holder
  // has it bound, sends nothing, and never takes the name, so it cannot block a TryLock.
  bool held = connect(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.len) == 0;
  close(fd);
  return held;
}

}  // namespace bl
