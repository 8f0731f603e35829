#include "internal/plat/testing/live_bridge.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "internal/base/fsutil.h"
#include "internal/base/http_client.h"
#include "internal/base/path.h"
#include "internal/core/health.h"

namespace bl::testing {

using namespace std::chrono_literals;

LiveBridge::LiveBridge() {
  // The whole app tree, as a release holds it: the bridge imports modules from the pages'
  // folders too (the venue file's format and PIN rules are the same on both sides), and a
  // hand-picked list would miss the next one it takes.
  auto copied = CopyTree(Join(SourceDir(), "app"), dir_.path());
  EXPECT_FALSE(copied.err) << copied.err->Text();
  // What a venue or a developer keeps beside the shipped files is not this test's: the venue
  // settings, printer settings, and the bridge's own logs and run folder.
  for (const char* local : {"config.js", "bridge/bridge.config.json", "bridge/dojo.config.json", "bridge/logs",
                            "bridge/test-output", "bridge/run"})
    (void)RemoveAll(dir_ / local);
}

LiveBridge::~LiveBridge() {
  if (proc_) {
    (void)proc_->Terminate();
    (void)proc_->Wait();
  }
}

void LiveBridge::Start(int port) {
  port_ = port;
  const char* node = std::getenv("BL_TEST_NODE");
  ASSERT_TRUE(node && *node) << "BL_TEST_NODE must name the Node.js program (set by the build)";
  auto log = File::OpenAppend(dir_ / "bridge-output.log");
  ASSERT_TRUE(log) << log.error().Text();
  log_ = std::move(*log);
  SpawnOptions so;
  so.program = node;
  so.args = {FromSlash("bridge/print-bridge.mjs"), "--test"};
  so.dir = dir_.path();
  so.env = {{"BL_BRIDGE_PORT", std::to_string(port)}};
  so.output = &log_;  // a Windows node.exe needs a file here, never a pipe
  auto p = Process::Spawn(so);
  ASSERT_TRUE(p) << p.error().Text();
  proc_ = std::move(*p);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/health";
  for (int i = 0; i < 400; i++) {
    auto status = HttpGet(url, 2s);
    if (status && *status == 200) return;
    std::this_thread::sleep_for(50ms);
  }
  FAIL() << "the bridge did not answer: " << ReadFile(dir_ / "bridge-output.log");
}

}  // namespace bl::testing
