/*
 * Implements the loopback sockets over Winsock, casting between SOCKET and the signed Socket type.
 * Only ListenLoopback starts Winsock here, so it has to succeed in the process before the other
 * calls can work. Failed calls come back as kNoSocket, false or a negative count, without the
 * Winsock error code.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "tests/support/tcp.h"

namespace bl::testing {

namespace {
bool started() {
  // The static runs WSAStartup once, even when threads race here, and later calls reuse its
  // outcome.
  static const bool ok = [] {
    WSADATA wsa;
    return WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
  }();
  return ok;
}
SOCKET raw(Socket s) { return static_cast<SOCKET>(s); }
}  // namespace

Socket ListenLoopback(int port, int* bound) {
  if (!started()) return kNoSocket;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return kNoSocket;
  // A child process that inherits handles would otherwise keep the port open after this one closes
  // it.
  SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 64) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    closesocket(s);
    return kNoSocket;
  }
  if (bound) *bound = ntohs(a.sin_port);
  return static_cast<Socket>(s);
}

bool WaitReadable(Socket s, int ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(raw(s), &set);
  // 1500 ms becomes 1 second and 500000 microseconds.
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  // Winsock ignores the first argument, which POSIX needs as the highest descriptor plus one.
  return select(0, &set, nullptr, nullptr, &tv) > 0;
}

Socket Accept(Socket listener) {
  SOCKET s = accept(raw(listener), nullptr, nullptr);
  if (s == INVALID_SOCKET) return kNoSocket;
  BOOL one = TRUE;  // answers go out in several writes; do not let them wait for acknowledgements
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  return static_cast<Socket>(s);
}

long Receive(Socket s, char* buf, size_t n) { return recv(raw(s), buf, static_cast<int>(n), 0); }

bool SendAll(Socket s, std::string_view bytes) {
  while (!bytes.empty()) {
    int n = send(raw(s), bytes.data(), static_cast<int>(bytes.size()), 0);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void CloseSocket(Socket s) {
  if (s != kNoSocket) closesocket(raw(s));
}

}  // namespace bl::testing
