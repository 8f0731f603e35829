// Starting the real print bridge for the health-check tests.
#pragma once

#include <memory>
#include <string>

namespace bl::testbridge {

// A print bridge started by the test program; ends it when dropped.
class RunningBridge {
 public:
  virtual ~RunningBridge() = default;
};

// Starts `node bridge/print-bridge.mjs` in the release folder with BL_BRIDGE_PORT=port, its
// output appended to `log`. Null, with the reason in `why`, when it cannot be started, or
// when this system's test program cannot start Node.js itself (the Windows build under Wine:
// there the bridge is started beside it, see tests/fixtures/health/with-bridge).
std::unique_ptr<RunningBridge> StartBridge(const std::string& release, int port, const std::string& log,
                                           std::string* why);
// True when a null StartBridge is a failure rather than a reason to skip.
bool CanStartBridge();

}  // namespace bl::testbridge
