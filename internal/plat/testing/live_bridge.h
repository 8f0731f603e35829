// The real print bridge for the platform's tests: this repository's app/bridge copied into a
// scratch release folder and run on the real Node.js (BL_TEST_NODE: the node on PATH natively,
// the pinned Windows node.exe under Wine) on a free loopback port.
#pragma once

#include <memory>
#include <string>

#include "internal/procs/subprocess.h"
#include "tests/support/scratch.h"
#include "tests/support/tcp.h"

namespace bl::testing {

class LiveBridge {
 public:
  LiveBridge();
  ~LiveBridge();  // ends the bridge
  // Starts it on `port` and waits until its health address answers.
  void Start(int port);
  int port() const { return port_; }

 private:
  ScratchDir dir_;
  File log_;
  std::unique_ptr<Process> proc_;
  int port_ = 0;
};

}  // namespace bl::testing
