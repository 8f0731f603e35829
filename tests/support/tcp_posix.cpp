/*
 * Implements the loopback sockets over POSIX calls, with the file descriptor itself as the Socket
 * value. Sockets block, so callers that must stay responsive use WaitReadable before Accept or
 * Receive. A socket handed out belongs to the caller, who ends it with CloseSocket.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/tcp.h"

namespace bl::testing {

Socket ListenLoopback(int port, int* bound) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kNoSocket;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // getsockname overwrites the port in a, so a request for 0 yields the number chosen.
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 64) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    return kNoSocket;
  }
  if (bound) *bound = ntohs(a.sin_port);
  return fd;
}

bool WaitReadable(Socket s, int ms) {
  // A hang-up or error also counts, and the following Receive reports it.
  pollfd p{static_cast<int>(s), POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

Socket Accept(Socket listener) {
  int fd = accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return kNoSocket;
  int one = 1;  // answers go out in several writes; do not let them wait for acknowledgements
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

long Receive(Socket s, char* buf, size_t n) { return static_cast<long>(recv(static_cast<int>(s), buf, n, 0)); }

bool SendAll(Socket s, std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a closed connection could end the process by SIGPIPE.
    ssize_t n = send(static_cast<int>(s), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void CloseSocket(Socket s) {
  if (s != kNoSocket) close(static_cast<int>(s));
}

}  // namespace bl::testing
