// Bare loopback TCP sockets for test servers, the same on both systems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bl::testing {

using Socket = intptr_t;
inline constexpr Socket kNoSocket = -1;

// A listener on 127.0.0.1:port (0: a free port chosen by the system); kNoSocket on failure.
// `bound` receives the port actually used.
Socket ListenLoopback(int port, int* bound = nullptr);
// Waits up to `ms` for a socket to become readable (a connection to accept, data, or the
// peer's close). False on time-out.
bool WaitReadable(Socket s, int ms);
Socket Accept(Socket listener);
// Bytes received, 0 at the peer's close, negative on error.
long Receive(Socket s, char* buf, size_t n);
bool SendAll(Socket s, std::string_view bytes);
void CloseSocket(Socket s);

// A port on 127.0.0.1 that was free a moment ago (nothing listens on it now).
int UnusedPort();

}  // namespace bl::testing
