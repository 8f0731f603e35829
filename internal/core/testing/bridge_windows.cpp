// Under Wine a Windows program cannot start the Linux Node.js, and no Windows Node.js is at
// hand: the bridge is started beside the test program by tests/fixtures/health/with-bridge,
// which names its port and release folder in BL_TEST_BRIDGE_PORT and BL_TEST_BRIDGE_RELEASE.
#include "internal/core/testing/bridge.h"

namespace bl::testbridge {

bool CanStartBridge() { return false; }

std::unique_ptr<RunningBridge> StartBridge(const std::string&, int, const std::string&, std::string* why) {
  *why = "the Windows test program does not start Node.js itself; run it through tests/fixtures/health/with-bridge";
  return nullptr;
}

}  // namespace bl::testbridge
