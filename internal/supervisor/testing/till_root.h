// A scratch install root for the supervisor's tests, with releases made from this repository's
// app tree and the real Node.js: `node` on PATH (or BL_TEST_NODE) for the Linux build, the
// pinned Windows node.exe (BL_TEST_NODE, set by the build from the runtime cache) under Wine.
// The supervisor under test runs on its own thread of the test program.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "internal/core/layout.h"
#include "internal/supervisor/supervisor.h"
#include "internal/update/update.h"
#include "tests/support/scratch.h"

namespace bl::supervisor::testing {

using namespace std::chrono_literals;

// The release ids the tests use: A the previous release, B the new one on trial, C an older one.
inline const std::string kA = "0.8.2-b2026120101";
inline const std::string kB = "0.9.0-b2026123101";
inline const std::string kC = "0.7.0-b2026110101";

struct ReleaseFixture {
  std::string id;
  std::string version;
  bool runtime = true;  // false: no runtime folder, so the bridge cannot be started
};

class TillRoot {
 public:
  TillRoot();
  ~TillRoot();  // stops the supervisor if a test left it running

  const std::string& root() const { return dir_.path(); }
  const Layout& layout() const { return layout_; }
  int port() const { return port_; }

  // releases/<id>: the app tree, a test-only served file js/fixture.js, the runtime and
  // RELEASE.json describing exactly those files.
  std::string MakeRelease(const ReleaseFixture& release);
  // current.json naming `id` (and `previous`).
  void SetCurrent(const std::string& id, const std::string& version, const std::string& previous = "");
  // The venue's data: state.json with this root's port, config.js and the two settings files.
  void WriteVenueData();
  // A backup as the updater makes it: copies of data's venue files and of current.json, and
  // BACKUP.json; gives its folder.
  std::string MakeBackup();
  // The trial record of a switch from A to B, started `age` ago.
  Pending WritePending(std::chrono::seconds age = 0s, int verifySeconds = 40);

  // Runs supervisor::Run on a thread.
  void Start(Options o = {});
  // Writes the stop request and waits for Run to return; gives how long that took.
  std::chrono::milliseconds Stop();
  // Waits for Run to return by itself.
  void WaitEnd();
  bool Running() const { return thread_.joinable() && !done_; }

  // The "[supervisor]" messages so far, without their time stamps.
  std::vector<std::string> Lines() const;
  int Count(const std::string& message) const;
  // Waits until some supervisor message begins with `prefix` (`n` of them); false on time-out.
  bool WaitForLine(const std::string& prefix, std::chrono::milliseconds limit = 20s, int n = 1) const;
  // Waits until `done` holds (checked every 20 ms); false on time-out.
  static bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s);
  // Waits until the result file holds an "at".
  bool WaitForResult(std::chrono::milliseconds limit = 30s) const;
  // Waits until /api/health on `port` answers 200.
  bool WaitHealthy(int port, std::chrono::milliseconds limit = 20s) const;
  // The bridge's process number from status.json (0 when none).
  int BridgePid() const;

  std::string Read(const std::string& rel) const;  // a file under the root, "/"-separated
  void Write(const std::string& rel, const std::string& bytes) const;
  bool Has(const std::string& rel) const;

 private:
  bl::testing::ScratchDir dir_;
  Layout layout_;
  int port_;
  std::thread thread_;
  std::atomic<bool> done_{false};
  Result<void> result_;
};

// A free port on 127.0.0.1 (not used by anything at the moment of asking).
int FreePort();

}  // namespace bl::supervisor::testing
