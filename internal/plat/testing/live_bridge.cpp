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
  std::string app = Join(SourceDir(), "app");
  // The bridge takes some modules from the page's own js folder (the venue file's format and PIN
  // rules are the same on both sides), so both folders come along.
  for (const char* part : {"bridge", "js"}) {
    auto copied = CopyTree(Join(app, part), dir_ / part);
    EXPECT_FALSE(copied.err) << copied.err->Text();
  }
  EXPECT_TRUE(CopyFile(Join(app, "package.json"), dir_ / "package.json"));
  // A printer settings file the source tree may hold is not this test's.
  (void)RemoveFile(dir_ / "bridge/bridge.config.json");
  (void)RemoveFile(dir_ / "bridge/dojo.config.json");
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
