// Stopping the till on Linux: the whole stop sequence on real processes (stand-in browsers,
// an older till's start-up loop and a print bridge on Node.js) that this test starts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <thread>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/plat/process_table.h"
#include "internal/plat/stop.h"
#include "internal/plat/testing/churn.h"
#include "internal/plat/testing/only_these.h"
#include "internal/procs/subprocess.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using namespace std::chrono_literals;
using testing::ScratchDir;
using testing::WriteFile;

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
    auto line = ProcessCommandLine(p.Pid());
    if (line && line->find(marker) != std::string::npos) return;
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
  testing::OnlyThese mine({polite->Pid(), stubborn->Pid(), helper->Pid(), ordinary->Pid(), loop->Pid(), bridge->Pid()});
  StopOptions o;
  o.closeEvery = 50ms;
  auto began = std::chrono::steady_clock::now();
  StopTill(mine, LinuxStopRules(), profile, o);
  auto took = std::chrono::steady_clock::now() - began;

  EXPECT_EQ(polite->Wait().value(), 0) << "asked, it closed by itself";
  EXPECT_EQ(stubborn->Wait().value(), 128 + 9) << "forced after the wait";
  EXPECT_EQ(helper->Wait().value(), 128 + 9) << "a helper is not asked; it goes with the forced stop";
  EXPECT_EQ(loop->Wait().value(), 128 + 9);
  EXPECT_EQ(bridge->Wait().value(), 128 + 9);
  EXPECT_FALSE(ordinary->WaitFor(200ms)) << "a browser without the till's profile keeps running";
  EXPECT_TRUE(ProcessCommandLine(ordinary->Pid())) << "still running";
  // The stubborn browser kept the wait going for all 20 looks.
  EXPECT_GE(took, 20 * o.closeEvery);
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
  testing::OnlyThese mine({browser->Pid(), bridge->Pid()});
  StopOptions o;
  o.closeEvery = 10ms;
  StopTill(mine, LinuxStopRules(), "", o);
  EXPECT_EQ(bridge->Wait().value(), 128 + 9);
  EXPECT_FALSE(browser->WaitFor(200ms));
  (void)browser->Terminate();
  (void)browser->Wait();
}

// Between a listing and the forced end a process may have become another program (here it
// starts one in its place; a number handed on to a new process is the same case): the forced
// end is for the program that was listed, so it waits for a listing that shows the new one.
TEST(PosixStop, ForcedEndReachesOnlyTheProgramThatWasListed) {
  ScratchDir d;
  executable(d / "bin/bridge-to-be", "#!/bin/sh\nwhile [ ! -e \"$1\" ]; do sleep 0.01; done\nexec sleep 30\n");
  auto p = start(d / "bin/bridge-to-be", {d / "go"});
  ASSERT_NE(p, nullptr);
  running(*p, d.path());
  auto table = SystemProcessTable();
  auto listed = [&](const std::string& name) {
    for (const auto& e : table->List())
      if (e.pid == p->Pid()) return e.names.front() == name;
    return false;
  };
  ASSERT_TRUE(listed("bridge-to-be"));
  WriteFile(d / "go", "");
  for (int i = 0; i < 500; ++i) {
    auto line = ProcessCommandLine(p->Pid());
    if (line && line->rfind("sleep 30", 0) == 0) break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(ProcessCommandLine(p->Pid()), std::optional<std::string>("sleep 30"));

  table->Kill(p->Pid());
  table->AskClose(p->Pid());
  EXPECT_FALSE(p->WaitFor(300ms)) << "the program now running was never listed: left alone";
  ASSERT_TRUE(listed("sleep"));
  table->Kill(p->Pid());
  EXPECT_EQ(p->Wait().value(), 128 + 9) << "listed as it is now, it is ended";
}

// Short-lived processes start and end throughout: each one that ends between the listing of
// /proc and the reads of its comm and cmdline is passed over, and the stop step still finds
// and stops the till's print bridge.
TEST(PosixStop, ProcessesEndingWhileTheTableIsReadArePassedOver) {
  ScratchDir d;
  WriteFile(d / "release/bridge/print-bridge.mjs", "setInterval(() => {}, 1000);\n");
  auto bridge = start("node", {d / "release/bridge/print-bridge.mjs"});
  ASSERT_NE(bridge, nullptr);
  running(*bridge, d.path());

  // A copy of sleep under a name nothing else on the computer has, living a few milliseconds:
  // long enough for a look to meet one now and then however busy the computer is, short
  // enough that a thousand come and go in well under a second.
  const std::string shortLived = d / "bl-churn";
  ASSERT_TRUE(CopyFile("/bin/sleep", shortLived));
  ASSERT_EQ(chmod(shortLived.c_str(), 0755), 0);
  testing::Churn churn(8, shortLived, {"0.003"});
  auto table = SystemProcessTable();
  int looks = 0, sawChurn = 0;
  // Reads aimed at the processes that are ending right now, until a thousand came and went.
  while (churn.ended < 1000) {
    std::optional<std::string> line;
    ASSERT_NO_THROW(line = ProcessCommandLine(churn.latest));
  }
  // And whole looks, at least 400 and until another thousand came and went, and (on a busy
  // computer the short-lived ones are rarely caught) until a look has met one of them.
  const int before = churn.ended;
  for (; looks < 400 || churn.ended < before + 1000 || (sawChurn == 0 && looks < 50000); ++looks) {
    std::vector<ProcEntry> listed;
    ASSERT_NO_THROW(listed = table->List());
    bool bridgeSeen = false;
    for (const auto& p : listed) {
      ASSERT_GT(p.pid, 0);
      ASSERT_FALSE(p.names.empty());
      if (p.pid == bridge->Pid()) bridgeSeen = p.cmdline && p.cmdline->find("print-bridge.mjs") != std::string::npos;
      if (p.names.front() == "bl-churn") ++sawChurn;
    }
    ASSERT_TRUE(bridgeSeen) << "look " << looks;
  }
  testing::OnlyThese mine({bridge->Pid()});
  ASSERT_NO_THROW(StopTill(mine, LinuxStopRules(), d / "profile", {.closeChecks = 2, .closeEvery = 10ms}));
  churn.stop();
  EXPECT_EQ(bridge->Wait().value(), 128 + 9) << "stopped although processes came and went around it";
  EXPECT_GT(sawChurn, 0) << "the looks overlapped the short-lived processes";
}

}  // namespace
}  // namespace bl
