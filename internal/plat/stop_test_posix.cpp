// Stopping the till on Linux: the matching rules over process records, then the whole stop
// sequence on real processes (stand-in browsers, an older till's start-up loop and a print
// bridge on Node.js) that this test starts, and the older till started again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <thread>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/plat/posix.h"
#include "internal/plat/posix_stop.h"
#include "internal/procs/subprocess.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using namespace std::chrono_literals;
using testing::FileExists;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

ProcInfo proc(std::string comm, std::vector<std::string> args) { return {100, std::move(comm), std::move(args)}; }

TEST(PosixStopRules, TillBrowsersAreFoundByTheirProfileFolder) {
  const std::string profile = "/r/data/browser-profile";
  struct Case {
    const char* name;
    ProcInfo p;
    std::string profile;
    bool till, main;
  } cases[] = {
      {"chromium with the profile", proc("chromium", {"/usr/lib/chromium/chromium", "--kiosk", "--user-data-dir=" + profile}), profile, true, true},
      {"other letter case", proc("chrome", {"/opt/google/chrome/chrome", "--user-data-dir=/R/DATA/Browser-Profile"}), profile, true, true},
      {"name from the first argument", proc("ThreadPoolForeg", {"/usr/bin/google-chrome-stable", "--user-data-dir=" + profile}), profile, true, true},
      {"edge", proc("msedge", {"msedge", "--user-data-dir=" + profile}), profile, true, true},
      {"a helper process", proc("chromium", {"/usr/lib/chromium/chromium", "--type=renderer", "--user-data-dir=" + profile}), profile, true, false},
      {"ordinary browsing", proc("chromium", {"/usr/lib/chromium/chromium", "--user-data-dir=/home/u/.config/chromium"}), profile, false, true},
      {"empty profile protects every browser", proc("chromium", {"chromium", "--user-data-dir=" + profile}), "", false, true},
      {"command line unreadable", proc("chromium", {}), profile, false, true},
      {"not a browser", proc("firefox", {"firefox", "--profile", profile}), profile, false, true},
      {"an editor of the profile", proc("vim", {"vim", profile + "/Preferences"}), profile, false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTillBrowser(c.p, c.profile), c.till) << c.name;
    EXPECT_EQ(IsBrowserMain(c.p), c.main) << c.name;
  }
}

TEST(PosixStopRules, OlderTillLoopsAndPrintBridges) {
  struct Case {
    const char* name;
    ProcInfo p;
    bool loop, bridge;
  } cases[] = {
      {"sh running the loop", proc("sh", {"/bin/sh", "/h/till/bridge/linux/start-bridge.sh"}), true, false},
      {"bash, other letter case", proc("bash", {"bash", "/h/till/START-BRIDGE.SH"}), true, false},
      {"the Windows loop under a shell", proc("dash", {"dash", "start-bridge.bat"}), true, false},
      {"run through its first line", proc("start-bridge.sh", {"/bin/sh", "./start-bridge.sh"}), true, false},
      {"an editor of the script", proc("vim", {"vim", "start-bridge.sh"}), false, false},
      {"a shell doing something else", proc("bash", {"bash", "-c", "make"}), false, false},
      {"node running the bridge", proc("node", {"node", "bridge/print-bridge.mjs"}), false, true},
      {"nodejs, full path", proc("nodejs", {"/usr/bin/nodejs", "/r/releases/x/bridge/Print-Bridge.mjs"}), false, true},
      {"node running something else", proc("node", {"node", "server.mjs"}), false, false},
      {"another program naming the bridge", proc("cat", {"cat", "print-bridge.mjs"}), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsOlderTillLoop(c.p), c.loop) << c.name;
    EXPECT_EQ(IsPrintBridge(c.p), c.bridge) << c.name;
  }
}

void executable(const std::string& path, const std::string& text) {
  WriteFile(path, text);
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

std::unique_ptr<Process> start(const std::string& program, std::vector<std::string> args) {
  SpawnOptions so;
  so.program = program;
  so.args = std::move(args);
  auto p = Process::Spawn(so);
  EXPECT_TRUE(p) << p.error().Text();
  return p ? std::move(*p) : nullptr;
}

// Waits until /proc shows the process's command line holding `marker` (it has got going).
void running(Process& p, const std::string& marker) {
  for (int i = 0; i < 500; ++i) {
    for (const auto& q : ListProcesses())
      if (q.pid == p.Pid() && q.commandLine().find(marker) != std::string::npos) return;
    std::this_thread::sleep_for(10ms);
  }
  FAIL() << "process " << p.Pid() << " never showed " << marker;
}

TEST(PosixStop, StopsTheTillsProcessesAndLeavesEverythingElse) {
  ScratchDir d;
  const std::string profile = d / "root/data/browser-profile";
  // Stand-in browsers: scripts whose kernel name is the browser's (a "#!" script is named
  // after its file). One closes when asked, one ignores the request.
  executable(d / "bin/chromium", "#!/bin/sh\ntrap 'exit 0' TERM\nwhile :; do sleep 0.05; done\n");
  executable(d / "bin/chrome", "#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 0.05; done\n");
  executable(d / "till/bridge/linux/start-bridge.sh", "while :; do sleep 0.05; done\n");
  WriteFile(d / "release/bridge/print-bridge.mjs", "setInterval(() => {}, 1000);\n");

  auto polite = start(d / "bin/chromium", {"--kiosk", "--user-data-dir=" + profile});
  auto stubborn = start(d / "bin/chrome", {"--user-data-dir=" + profile});
  auto helper = start(d / "bin/chromium", {"--type=renderer", "--user-data-dir=" + profile});
  auto ordinary = start(d / "bin/chromium", {"--user-data-dir=" + d / "home/.config/chromium"});
  auto loop = start("/bin/sh", {d / "till/bridge/linux/start-bridge.sh"});
  auto bridge = start("node", {d / "release/bridge/print-bridge.mjs"});
  for (auto* p : {polite.get(), stubborn.get(), helper.get(), ordinary.get(), loop.get(), bridge.get()}) {
    ASSERT_NE(p, nullptr);
    running(*p, d.path());
  }

  // Only the processes of this test are looked at: other programs on this computer are not
  // this test's to stop.
  std::set<int> mine = {polite->Pid(), stubborn->Pid(), helper->Pid(), ordinary->Pid(), loop->Pid(), bridge->Pid()};
  StopOptions o;
  o.browserPollEvery = 50ms;
  o.list = [&] {
    std::vector<ProcInfo> out;
    for (auto& p : ListProcesses())
      if (mine.count(p.pid)) out.push_back(std::move(p));
    return out;
  };
  auto began = std::chrono::steady_clock::now();
  StopTill(profile, o);
  auto took = std::chrono::steady_clock::now() - began;

  EXPECT_EQ(polite->Wait().value(), 0) << "asked, it closed by itself";
  EXPECT_EQ(stubborn->Wait().value(), 128 + 9) << "forced after the wait";
  EXPECT_EQ(helper->Wait().value(), 128 + 9) << "a helper is not asked; it goes with the forced stop";
  EXPECT_EQ(loop->Wait().value(), 128 + 9);
  EXPECT_EQ(bridge->Wait().value(), 128 + 9);
  EXPECT_FALSE(ordinary->WaitFor(200ms)) << "a browser without the till's profile keeps running";
  EXPECT_TRUE(ProcessAlive(ordinary->Pid()));
  // The stubborn browser kept the wait going for all 20 looks.
  EXPECT_GE(took, 20 * o.browserPollEvery);
  (void)ordinary->Terminate();
  (void)ordinary->Wait();
}

TEST(PosixStop, EmptyProfileStopsNoBrowserButStillTheOlderTillAndBridges) {
  ScratchDir d;
  executable(d / "bin/chromium", "#!/bin/sh\ntrap 'exit 0' TERM\nwhile :; do sleep 0.05; done\n");
  WriteFile(d / "print-bridge.mjs", "setInterval(() => {}, 1000);\n");
  auto browser = start(d / "bin/chromium", {"--user-data-dir=" + d / "profile"});
  auto bridge = start("node", {d / "print-bridge.mjs"});
  ASSERT_TRUE(browser && bridge);
  running(*browser, d.path());
  running(*bridge, d.path());
  std::set<int> mine = {browser->Pid(), bridge->Pid()};
  StopOptions o;
  o.browserPollEvery = 10ms;
  o.list = [&] {
    std::vector<ProcInfo> out;
    for (auto& p : ListProcesses())
      if (mine.count(p.pid)) out.push_back(std::move(p));
    return out;
  };
  StopTill("", o);
  EXPECT_EQ(bridge->Wait().value(), 128 + 9);
  EXPECT_FALSE(browser->WaitFor(200ms));
  (void)browser->Terminate();
  (void)browser->Wait();
}

// An older till whose scripts write down where and with what they ran.
std::string olderTill(const ScratchDir& d, const std::string& name, bool withStart, bool withOpen) {
  std::string dir = d / name;
  WriteFile(dir + "/index.html", "<html>");
  auto script = [&](const char* file) {
    WriteFile(dir + "/bridge/linux/" + file,
              "pwd > \"$0.ran.tmp\"; printf '%s\\n' \"$0\" >> \"$0.ran.tmp\"; mv \"$0.ran.tmp\" \"$0.ran\"\n");
  };
  if (withStart) script("start-bridge.sh");
  if (withOpen) script("open-till.sh");
  return dir;
}

std::string ranFile(const std::string& script) {
  for (int i = 0; i < 500 && !FileExists(script + ".ran"); ++i) std::this_thread::sleep_for(10ms);
  return ReadFile(script + ".ran");
}

TEST(PosixRestartOlderTill, StartsItsScriptsInItsFolderAsArgumentLists) {
  ScratchDir d;
  StopOptions o;
  o.afterOlderBridge = 10ms;
  EXPECT_TRUE(RestartOlderTill(std::nullopt, o));

  // A folder name that a command text would mangle.
  std::string dir = olderTill(d, "it's a \"till\" & $HOME; `x`", true, true);
  LegacyInstall l{dir};
  ASSERT_TRUE(RestartOlderTill(l, o));
  auto scripts = OlderTillScripts(l);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], dir + "/bridge/linux/start-bridge.sh");
  EXPECT_EQ(scripts[1], dir + "/bridge/linux/open-till.sh");
  for (const auto& s : scripts) EXPECT_EQ(ranFile(s), dir + "\n" + s + "\n");

  // Only the opening script: started, the missing one skipped.
  std::string only = olderTill(d, "only-open", false, true);
  ASSERT_TRUE(RestartOlderTill(LegacyInstall{only}, o));
  EXPECT_EQ(ranFile(only + "/bridge/linux/open-till.sh"), only + "\n" + only + "/bridge/linux/open-till.sh\n");
  EXPECT_FALSE(FileExists(only + "/bridge/linux/start-bridge.sh.ran"));

  // No scripts at all: nothing to start, and no failure.
  EXPECT_TRUE(RestartOlderTill(LegacyInstall{olderTill(d, "none", false, false)}, o));
}

}  // namespace
}  // namespace bl
