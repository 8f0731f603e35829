// PortFree on Windows.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "internal/core/health.h"

namespace bl {

bool PortFree(int port) {
  if (port <= 0 || port > 65535) return false;
  // Winsock needs starting once per process; it stays started for the program's life.
  static const bool started = [] {
    WSADATA wsa;
    return WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
  }();
  if (!started) return false;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return false;
  // Exclusive use: without it Windows lets this bind succeed beside another program's
  // wildcard listener on the same port, and the port would look free when it is not.
  BOOL one = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(s, 1) == 0;
  closesocket(s);
  return ok;
}

}  // namespace bl
