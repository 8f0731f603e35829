// The port probe and the live health check.
#include <gtest/gtest.h>

#include "internal/core/health.h"
#include "internal/testing/tcp.h"

namespace bl {
namespace {

using testing::CloseSocket;
using testing::kNoSocket;
using testing::ListenLoopback;

TEST(PortFree, SeesAnotherListenerAndLeavesAFreePortFree) {
  int held = 0;
  auto listener = ListenLoopback(0, &held);
  ASSERT_NE(listener, kNoSocket);
  EXPECT_FALSE(PortFree(held)) << "port " << held << " has a listener";
  CloseSocket(listener);

  const int port = testing::UnusedPort();
  ASSERT_GT(port, 0);
  EXPECT_TRUE(PortFree(port));
  EXPECT_TRUE(PortFree(port)) << "the probe must close its listener again";
  auto after = ListenLoopback(port);
  EXPECT_NE(after, kNoSocket) << "port " << port << " is no longer free after the probe";
  CloseSocket(after);

  for (int bad : {0, -1, 65536}) EXPECT_FALSE(PortFree(bad)) << bad;
}

}  // namespace
}  // namespace bl
