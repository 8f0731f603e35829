/*
 * Binds a port the system chooses and releases it; 0 means listening failed.
 */
#include "tests/support/tcp.h"

namespace bl::testing {

int UnusedPort() {
  int port = 0;
  Socket s = ListenLoopback(0, &port);
  CloseSocket(s);
  return port;
}

}  // namespace bl::testing
