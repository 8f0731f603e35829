// The supervisor's loop on the real print bridge and the real Node.js: lock, log, stop request,
// restarts and their delays, the settings signature, the status record.
#include "internal/supervisor/supervisor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include "internal/base/abspath.h"
#include "internal/base/fsutil.h"
#include "internal/base/http_client.h"
#include "internal/base/json.h"
#include "internal/base/log.h"
#include "internal/base/path.h"
#include "internal/base/sha256.h"
#include "internal/core/health.h"
#include "internal/core/records.h"
#include "internal/plat/process_table.h"
#include "internal/procs/lock.h"
#include "internal/procs/subprocess.h"
#include "internal/supervisor/loop.h"
#include "internal/supervisor/testing/till_root.h"
#include "tests/support/std_path.h"

namespace bl::supervisor {
namespace {

using namespace testing;
using bl::testing::FileExists;
using bl::testing::ReadFile;
using bl::testing::WriteFile;

// A root with one usable release, A, and the venue's data.
struct LiveRoot : TillRoot {
  LiveRoot() {
    MakeRelease({kA, "0.8.2"});
    SetCurrent(kA, "0.8.2");
    WriteVenueData();
  }
};

std::string healthBody(int port) {
  std::string body;
  auto status = HttpGet("http://127.0.0.1:" + std::to_string(port) + "/api/health", 2s, [&](const char* d, size_t n) {
    body.append(d, n);
    return true;
  });
  return status && *status == 200 ? body : "";
}

TEST(Supervisor, SecondSupervisorForTheRootTouchesNothing) {
  LiveRoot r;
  r.Write("data/run/stop-request", "stop");
  auto held = TryLock(r.root());
  ASSERT_TRUE(held && held->taken);
  auto ran = supervisor::Run(r.root());
  EXPECT_TRUE(ran);
  EXPECT_TRUE(r.Has("data/run/stop-request")) << "the stop request of the running one stays";
  EXPECT_FALSE(r.Has("data/logs")) << "no log folder, no log";
  EXPECT_FALSE(r.Has("data/run/status.json"));
  held->release();
}

TEST(Supervisor, StopRequestWhileTheBridgeRunsEndsBothAtOnce) {
  LiveRoot r;
  r.Write("data/run/stop-request", "stop");  // left from before this start: removed and ignored
  r.Start();
  ASSERT_TRUE(r.WaitHealthy(r.port())) << ReadFile(r.layout().BridgeLog());
  EXPECT_FALSE(r.Has("data/run/stop-request"));
  EXPECT_EQ(r.Lines().front().rfind("print bridge started (release " + kA + ", port " + std::to_string(r.port()), 0),
            0u);
  auto took = r.Stop();
  // About one 400 ms turn; a loop that misses the request takes seconds.
  EXPECT_LT(took, 1500ms);
  EXPECT_EQ(r.Lines().back(), "print bridge stopped on request");
  EXPECT_TRUE(PortFree(r.port())) << "the bridge has ended";
  EXPECT_TRUE(r.Has("data/run/stop-request")) << "the installer removes the request, not the supervisor";
  EXPECT_FALSE(IsLocked(r.root())) << "the lock is released";
}

TEST(Supervisor, StopRequestDuringAWaitEndsItWithoutALine) {
  TillRoot r;  // no current.json: the supervisor waits for a usable release
  Options o;
  o.firstDelay = 300ms;
  r.Start(o);
  ASSERT_TRUE(r.WaitForLine("no usable release yet: ", 10s, 3)) << "a line every wait";
  // A release id that is unsafe is no usable release either.
  r.Write("current.json", R"({"release":"../elsewhere","appVersion":"1"})");
  ASSERT_TRUE(r.WaitForLine("no usable release yet: unsafe path \"../elsewhere\"", 10s));
  for (const auto& line : r.Lines()) EXPECT_EQ(line.rfind("no usable release yet: ", 0), 0u) << line;
  o.firstDelay = 3s;
  r.Stop();
  r.Start(o);  // the same wait at its real length
  ASSERT_TRUE(r.WaitForLine("no usable release yet: ", 10s, r.Count("no usable release yet: ") + 1));
  std::this_thread::sleep_for(300ms);
  size_t lines = r.Lines().size();
  auto took = r.Stop();
  EXPECT_LT(took, 1000ms) << "seen within one 250 ms poll, not at the end of the 3 s wait";
  EXPECT_EQ(r.Lines().size(), lines) << "a stop during a wait adds no line";
}

TEST(Supervisor, RecordsWhatItStartedWithTheEnvironmentItGave) {
  LiveRoot r;
  r.Write("data/logs/bridge.log", std::string(2000001, 'x'));
  r.Start();
  ASSERT_TRUE(r.WaitHealthy(r.port()));
  EXPECT_EQ(FileSize(r.layout().BridgeLog() + ".old").value_or(0), 2000001) << "set aside at start";

  auto status = ReadStatus(r.root());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->Release, kA);
  EXPECT_EQ(status->SupPID, SelfPid());
  EXPECT_GT(status->BridgePID, 0);
  EXPECT_EQ(status->Port, r.port());
  EXPECT_TRUE(std::regex_match(status->StartedAt, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << status->StartedAt;
  EXPECT_EQ(ReadFile(r.layout().StatusFile()), EncodeStatus(*status)) << "compact";
  EXPECT_EQ(r.Lines().front(), "print bridge started (release " + kA + ", port " + std::to_string(r.port()) +
                                   ", pid " + std::to_string(status->BridgePID) + ")");
  EXPECT_EQ(r.Read("releases/" + kA + "/config.js"), r.Read("data/config.js")) << "the overlay placed first";
  r.Stop();

  // Supervisor lines and the bridge's own output share the file, each line whole.
  std::string log = ReadFile(r.layout().BridgeLog());
  std::regex supervisorLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  \[supervisor\] [^\r\n]+\r)");
  int own = 0, bridge = 0;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "every line ends";
    std::string line = log.substr(start, end - start);
    start = end + 1;
    if (line.find("[supervisor]") != std::string::npos) {
      own++;
      EXPECT_TRUE(std::regex_match(line, supervisorLine)) << line;
    } else {
      bridge++;
    }
  }
  EXPECT_EQ(own, 2);
  EXPECT_GE(bridge, 1) << "the bridge's standard output is in the same file";
  // BL_EPOS_ROOT reached the bridge exactly as given.
  EXPECT_NE(log.find("install root " + r.root()), std::string::npos) << log;
}

TEST(Supervisor, WithoutStateTheBridgeGetsPortZero) {
  TillRoot r;
  r.MakeRelease({kA, "0.8.2"});
  r.SetCurrent(kA, "0.8.2");
  int own = FreePort();
  r.Write("data/bridge.config.json", "{ \"port\": " + std::to_string(own) + " }");
  r.Start();
  // BL_BRIDGE_PORT=0 is no port, so the bridge falls back to its settings' port.
  ASSERT_TRUE(r.WaitHealthy(own));
  auto status = ReadStatus(r.root());
  ASSERT_TRUE(status);
  EXPECT_EQ(status->Port, 0);
  EXPECT_EQ(r.Lines().front().find(", port 0, "), ("print bridge started (release " + kA).size());
  r.Stop();
}

TEST(Supervisor, RestartDelaysGrowOnShortRunsAndResetAfterALongOne) {
  LiveRoot r;
  // A damaged printer settings file makes the bridge end at once with status 1.
  r.Write("data/bridge.config.json", "{ damaged");
  std::mutex mu;
  std::vector<milliseconds> waits;
  Options o;
  o.firstDelay = 60ms;
  o.delayCap = 600ms;
  // A failing start must stay well below the long-run mark even when Node.js starts slowly
  // (under Wine on a loaded machine a start that fails can take a few seconds).
  o.longRun = 8s;
  o.onRestartWait = [&](milliseconds d) {
    std::lock_guard<std::mutex> lock(mu);
    waits.push_back(d);
    // After the fifth short run the settings are mended, so the next start stays up.
    if (waits.size() == 5) r.Write("data/bridge.config.json", "{ \"width\": 48 }\n");
  };
  r.Start(o);
  ASSERT_TRUE(r.WaitHealthy(r.port(), 30s));
  {
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(waits, (std::vector<milliseconds>{120ms, 240ms, 480ms, 960ms, 960ms}));
  }
  EXPECT_EQ(r.Count("print bridge stopped: exit status 1"), 5);
  std::this_thread::sleep_for(o.longRun + 300ms);
  int pid = r.BridgePid();
  Kill(pid);  // the bridge ends by itself, as far as the supervisor can tell
  ASSERT_TRUE(r.WaitForLine("print bridge started", 20s, 7));
  {
    // Under Wine the killed bridge's port can stay taken for a moment, so the next start may
    // fail again; the wait right after the long run is the one that counts.
    std::lock_guard<std::mutex> lock(mu);
    ASSERT_GE(waits.size(), 6u);
    EXPECT_EQ(waits[5], 60ms) << "a run longer than longRun resets the delay";
  }
  r.Stop();
}

TEST(Supervisor, RestartsOnChangedSettingsOnly) {
  LiveRoot r;
  r.Start();
  ASSERT_TRUE(r.WaitForLine("print bridge started"));
  ASSERT_TRUE(r.WaitHealthy(r.port()));
  const std::string release = "releases/" + kA + "/";

  // Saved with the same bytes, or config.js changed: the signature stays, nothing restarts.
  r.Write("data/bridge.config.json", r.Read("data/bridge.config.json"));
  r.Write("data/config.js", "window.BL_EPOS_CONFIG = { mode: \"demo\", tillName: \"Terrace\" };\n");
  std::this_thread::sleep_for(1300ms);  // more than three watch turns
  EXPECT_EQ(r.Count("print bridge started"), 1);
  EXPECT_EQ(r.Count("settings changed"), 0);

  // New printer settings: the bridge restarts with the new file already in the release.
  r.Write("data/bridge.config.json", "{ \"width\": 32 }\n");
  ASSERT_TRUE(r.WaitForLine("print bridge started", 5s, 2));
  EXPECT_EQ(r.Read(release + "bridge/bridge.config.json"), "{ \"width\": 32 }\n");
  ASSERT_TRUE(r.WaitHealthy(r.port()));
  auto health = ParseJSON(healthBody(r.port()));
  ASSERT_TRUE(health);
  EXPECT_EQ((*health)["width"], 32) << "the new bridge read the new settings";
  EXPECT_EQ(r.Read(release + "config.js"), r.Read("data/config.js")) << "config.js placed at the restart";

  // A deleted card-terminal file changes the signature too; the release keeps its last copy.
  ASSERT_TRUE(RemoveFile(Join(r.layout().Data(), "dojo.config.json")));
  ASSERT_TRUE(r.WaitForLine("print bridge started", 5s, 3));
  EXPECT_EQ(r.Read(release + "bridge/dojo.config.json"), "{ \"useMock\": true }\n");
  EXPECT_EQ(r.Count("settings changed; restarting the print bridge"), 2);
  EXPECT_EQ(r.Count("print bridge stopped"), 0) << "a restart on settings logs no stop";
  r.Stop();
}

TEST(Supervisor, SettingsSignature) {
  TillRoot r;
  EXPECT_EQ(overlaySig(r.root()), "");
  r.Write("data/dojo.config.json", "d");
  EXPECT_EQ(overlaySig(r.root()), "dojo.config.json=" + SHA256Hex("d") + ";");
  r.Write("data/bridge.config.json", "b");
  r.Write("data/config.js", "not part of it");
  EXPECT_EQ(overlaySig(r.root()), "bridge.config.json=" + SHA256Hex("b") + ";dojo.config.json=" + SHA256Hex("d") + ";");
}

TEST(Supervisor, RotatesTheLogOnlyAboveTheLimit) {
  bl::testing::ScratchDir dir;
  std::string log = dir / "bridge.log";
  for (int64_t size : {int64_t(2000000), int64_t(2000001)}) {
    WriteFile(log, std::string(static_cast<size_t>(size), 'x'));
    WriteFile(log + ".old", "older");
    RotateLog(log, Options{}.logRotateAbove);
    bool setAside = size > 2000000;
    EXPECT_EQ(FileExists(log), !setAside) << size;
    EXPECT_EQ(FileSize(log + ".old").value_or(0), setAside ? size : 5) << size;
  }
  RotateLog(dir / "missing.log", Options{}.logRotateAbove);  // nothing to do, nothing reported
}

// The bridge's output goes into the log through the supervisor, so the log keeps its limit
// while the bridge runs (any web page can make the bridge log a line per request) instead of
// growing until the next start.
TEST(Supervisor, SetsTheLogAsideAtTheLimitWhileTheBridgeRuns) {
  LiveRoot r;
  Options o;
  o.logRotateAbove = 150;  // less than the start line and the bridge's first line together
  r.Start(o);
  const std::string log = r.layout().BridgeLog();
  ASSERT_TRUE(r.WaitHealthy(r.port()));
  ASSERT_TRUE(r.WaitUntil([&] { return (ReadFile(log) + ReadFile(log + ".old")).find(" listening on ") != std::string::npos; }));
  r.Stop();
  const std::string old = ReadFile(log + ".old"), now = ReadFile(log);
  EXPECT_NE(old.find("  [supervisor] print bridge started"), std::string::npos) << old;
  EXPECT_NE((old + now).find(" listening on http://127.0.0.1:" + std::to_string(r.port())), std::string::npos)
      << "the bridge's own line, relayed whole";
  EXPECT_EQ(r.Lines(), std::vector<std::string>{"print bridge stopped on request"}) << now;
  EXPECT_LE(now.size(), 150u + 200u) << now;
}

TEST(Supervisor, ABridgeIsKnownByItsRootsReleaseInItsCommandLine) {
  const std::string root = AbsolutePath("till").value_or("till");
  const std::string script = Join(root, "releases", kA, "bridge", "print-bridge.mjs");
  struct Case {
    std::string cmdline;
    bool ours;
  };
  const Case cases[] = {
      {"node " + script, true},
      {"\"" + Join(root, "releases", kA, "runtime", "node.exe") + "\" \"" + script + "\"", true},
      {"node " + Join(root + "2", "releases", kA, "bridge", "print-bridge.mjs"), false},  // another root
      {"node " + FromSlash("bridge/print-bridge.mjs"), false},                          // no root at all
      {"node " + Join(root, "releases", kA, "bridge", "other.mjs"), false},
      {"node " + Join(root, "bridge", "print-bridge.mjs"), false},                      // not in a release
      {"node " + Join(root, "releases", kA, "x", "bridge", "print-bridge.mjs"), false},  // deeper down
      {"cat " + Join(root, "releases") + FromSlash("/ /bridge/print-bridge.mjs"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRootsBridge(c.cmdline, root), c.ours) << c.cmdline;
  EXPECT_TRUE(IsRootsBridge("node " + script, "till")) << "a relative root is made absolute";
}

// Where a bridge's command line cannot be read, its program: a release's runtime of this root.
TEST(Supervisor, ARuntimeIsKnownByItsRootsReleaseInItsPath) {
  const std::string root = AbsolutePath("till").value_or("till");
  struct Case {
    std::string program;
    bool ours;
  };
  const Case cases[] = {
      {Join(root, "releases", kA, "runtime", "node.exe"), true},
      {Join(root, "releases", kA, "runtime", "node"), true},
      {Join(root + "2", "releases", kA, "runtime", "node.exe"), false},  // another root
      {Join(root, "runtime", "node.exe"), false},                        // not in a release
      {Join(root, "releases", kA, "x", "runtime", "node.exe"), false},   // deeper down
      {Join(root, "releases", kA, "runtime", "node.exe.old"), false},
      {Join(root, "releases", kA, "runtime", "other.exe"), false},
      {FromSlash("/usr/bin/node"), false},
      {Join(root, "releases", kA, "bridge", "x") + FromSlash("/") + Join(root, "releases", kA, "runtime", "node"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRootsRuntime(c.program, root), c.ours) << c.program;
}

// A bridge of this root left running by a supervisor that was killed before it could end it:
// it holds the port, so no bridge this supervisor starts could ever serve.
TEST(Supervisor, EndsTheBridgeThatAKilledSupervisorLeftRunning) {
  LiveRoot r;
  std::string release = r.layout().Release(kA);
  SpawnOptions so;
  so.program = AbsolutePath(Exists(Join(release, "runtime", "node.exe")) ? Join(release, "runtime", "node.exe")
                                                                        : Join(release, "runtime", "node"))
                   .value_or("");
  so.args = {AbsolutePath(Join(release, "bridge", "print-bridge.mjs")).value_or("")};
  so.dir = release;
  so.env = {{"BL_BRIDGE_PORT", std::to_string(r.port())}, {"BL_EPOS_ROOT", r.root()}, {"BL_EPOS_RELEASE", kA}};
  auto left = Process::Spawn(so);
  ASSERT_TRUE(left) << left.error().Text();
  ASSERT_TRUE(r.WaitHealthy(r.port()));
  Status was;
  was.Release = kA;
  was.SupPID = 999999;
  was.BridgePID = (*left)->Pid();
  was.Port = r.port();
  r.Write("data/run/status.json", EncodeStatus(was));

  r.Start();
  ASSERT_TRUE(r.WaitForLine("print bridge started")) << ReadFile(r.layout().BridgeLog());
  EXPECT_EQ(r.Lines().front(), "ending the print bridge left running (pid " + std::to_string(was.BridgePID) + ")");
  EXPECT_TRUE((*left)->WaitFor(10s)) << "the left bridge was ended";
  ASSERT_TRUE(r.WaitHealthy(r.port()));
  auto now = ReadStatus(r.root());
  ASSERT_TRUE(now);
  EXPECT_NE(now->BridgePID, was.BridgePID);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(r.Count("print bridge started"), 1) << "the new bridge got the port and stays: " << ReadFile(r.layout().BridgeLog());
  r.Stop();
  (void)(*left)->Terminate();  // when the test failed: never leave it running
  (void)(*left)->Wait();
}

// The program of a running process, which tells a bridge apart where its command line
// cannot be read; none once it has ended.
TEST(Supervisor, TellsTheProgramOfARunningProcess) {
  const char* node = std::getenv("BL_TEST_NODE");
  ASSERT_TRUE(node && *node);
  auto p = Process::Spawn(SpawnOptions{.program = node, .args = {"-e", "setTimeout(() => {}, 60000)"}});
  ASSERT_TRUE(p) << p.error().Text();
  auto program = ProcessProgram((*p)->Pid());
  ASSERT_TRUE(program);
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::equivalent(ToPath(*program), ToPath(node), ec)) << *program << " " << ec.message();
  const int pid = (*p)->Pid();
  ASSERT_TRUE((*p)->Terminate());
  ASSERT_TRUE((*p)->Wait());
  p->reset();
  EXPECT_FALSE(ProcessProgram(pid));
}

// Only this root's bridge: a number in status.json may belong to any program by now.
TEST(Supervisor, LeavesAProcessThatIsNotTheRootsBridgeAlone) {
  LiveRoot r;
  auto other = Process::Spawn(SpawnOptions{.program = std::getenv("BL_TEST_NODE"), .args = {"-e", "setTimeout(() => {}, 60000) // print-bridge.mjs"}});
  ASSERT_TRUE(other) << other.error().Text();
  Status was;
  was.BridgePID = (*other)->Pid();
  r.Write("data/run/status.json", EncodeStatus(was));
  r.Start();
  ASSERT_TRUE(r.WaitHealthy(r.port()));
  EXPECT_EQ(r.Count("ending the print bridge left running"), 0);
  EXPECT_FALSE((*other)->WaitFor(0ms)) << "still running";
  r.Stop();
  (void)(*other)->Terminate();
  (void)(*other)->Wait();
}

}  // namespace
}  // namespace bl::supervisor
