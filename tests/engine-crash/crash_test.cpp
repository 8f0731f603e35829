// Crash safety with the process really killed. For each point, a run of the driver ends
// itself there (SIGKILL / TerminateProcess); the next run must first recover ("RECOVERY"
// line) and leave the previous version's data, launcher and current.json byte for byte as
// they were, with no stray release or staging folder; a further run then installs the new
// version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/core/layout.h"
#include "internal/core/records.h"
#include "internal/engine/testing/payload.h"
#include "internal/engine/testing/testkit.h"
#include "internal/procs/subprocess.h"
#include "tests/engine-crash/die.h"
#include "tests/support/scratch.h"

namespace bl::crash {
namespace {

using testing::Snapshot;
using testing::Tree;

const testing::TestPayload v1;  // 0.8.2-b2026122002
const testing::TestPayload v2("0.9.0", 2027010101);

struct Outcome {
  int status = -1;
  std::string output;
};

class CrashTest : public ::testing::Test {
 protected:
  testing::ScratchDir tmp;
  std::string root = tmp / "root";
  Layout layout{root};
  std::string p1 = tmp / "payload-1", p2 = tmp / "payload-2";

  void SetUp() override {
    ASSERT_TRUE(v1.writeTo(p1));
    ASSERT_TRUE(v2.writeTo(p2));
  }

  Outcome driver(const std::string& payload, std::vector<std::string> extra = {}) {
    SpawnOptions o;
    o.program = Join(Dir(SelfPath()), BL_CRASH_DRIVER);
    o.args = {"install", "--root", root, "--payload", payload};
    o.args.insert(o.args.end(), extra.begin(), extra.end());
    o.captureOutput = true;
    auto p = Process::Spawn(o);
    if (!p) {
      ADD_FAILURE() << "cannot start the driver: " << p.error().Text();
      return {};
    }
    auto code = (*p)->Wait();
    return {code ? *code : -1, (*p)->Output()};
  }

  // The previous version as the venue knows it.
  struct Previous {
    Tree data, bin;
    std::string current;
  };
  Previous previous() {
    return {Snapshot(layout.Data(), {"logs", "run", "browser-profile"}), Snapshot(layout.Bin()),
            testing::ReadFile(layout.CurrentFile())};
  }

  int countLines(const std::string& prefix) {
    std::string log = testing::ReadFile(layout.InstallLog());
    int n = 0;
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1)) ++n;
    return n;
  }

  std::vector<std::string> releases() {
    auto n = ListDir(layout.Releases());
    return n ? *n : std::vector<std::string>{};
  }

  // Installs v1 and gives the venue some data of its own.
  void installPrevious() {
    Outcome first = driver(p1);
    ASSERT_EQ(first.status, 0) << first.output;
    testing::WriteFile(Join(layout.Data(), "config.js"), "window.BL_EPOS_CONFIG = {venue: 'Harbour Bar'};");
    testing::WriteFile(Join(layout.Data(), "orders", "today.json"), "[{\"table\": 4, \"total\": 2350}]");
  }

  // With a journal on disk a check-only run exits 1 saying so and changes nothing; without
  // one it is an ordinary check.
  void expectCheckLeavesItBe(const std::string& payload, bool journalLeft) {
    ASSERT_EQ(Exists(layout.JournalFile()), journalLeft);
    const Tree before = Snapshot(root, {"data"}), data = Snapshot(layout.Data(), {"logs"});
    Outcome check = driver(payload, {"--check"});
    EXPECT_EQ(check.status, journalLeft ? 1 : 0) << check.output;
    EXPECT_EQ(check.output.find("interrupted") != std::string::npos, journalLeft) << check.output;
    EXPECT_TRUE(testing::SameTree(before, Snapshot(root, {"data"})));
    EXPECT_TRUE(testing::SameTree(data, Snapshot(layout.Data(), {"logs"})));
    EXPECT_EQ(countLines("RECOVERY"), 0);
  }

  // A run that recovers whatever was left and then stops in step 1, changing nothing itself.
  void recoverOnly(const std::string& payload) {
    Outcome r = driver(payload, {"--no-space"});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("ROLLEDBACK 0"), std::string::npos) << r.output;
  }

  void killAt(const std::string& payload, const std::vector<std::string>& how) {
    std::vector<std::string> args = how;
    Outcome killed = driver(payload, args);
    ASSERT_EQ(killed.status, kKilledStatus) << "the point was not reached: " << killed.output;
  }
};

struct Point {
  const char* name;
  std::vector<std::string> args;
  bool recovers;        // the next run finds a journal
  bool newVersionKept;  // killed after the journal was removed: the new version stays
};

const std::vector<Point>& upgradePoints() {
  static const std::vector<Point> points = {
      {"as step 2 begins", {"--kill", "step:2"}, false, false},
      {"as step 3 begins", {"--kill", "step:3"}, true, false},
      {"inside the stop", {"--kill", "platform:StopEverything"}, true, false},
      {"as step 4 begins", {"--kill", "step:4"}, true, false},
      {"inside the backup", {"--kill", "platform:BackupShortcuts"}, true, false},
      {"saving the uninstall entry", {"--kill", "platform:BackupUninstallEntry"}, true, false},
      {"backup complete", {"--kill", "detail:Backup saved and checked"}, true, false},
      {"as step 5 begins", {"--kill", "step:5"}, true, false},
      {"between two unpacked files", {"--kill", "open:4"}, true, false},
      {"part-way through an unpacked file", {"--kill", "read:150"}, true, false},
      {"release in place", {"--kill", "detail:Every file matches its checksum."}, true, false},
      {"as step 6 begins", {"--kill", "step:6"}, true, false},
      {"as step 7 begins", {"--kill", "step:7"}, true, false},
      {"after the switch", {"--kill", "platform:SetupShortcuts"}, true, false},
      {"writing the uninstall entry", {"--kill", "platform:WriteUninstallEntry"}, true, false},
      {"as step 8 begins", {"--kill", "step:8"}, true, false},
      {"new version started", {"--kill", "platform:StartService"}, true, false},
      {"inside the live check", {"--kill", "health:1"}, true, false},
      {"as step 9 begins", {"--kill", "step:9"}, true, false},
      {"after the journal was removed", {"--kill", "platform:OpenTill"}, false, true},
      {"inside the rollback of a failed run", {"--fail-health", "--kill", "platform:StartService:2"}, true, false},
  };
  return points;
}

TEST_F(CrashTest, UpgradeKilledAnywhereIsRecoveredThenCompleted) {
  for (const auto& pt : upgradePoints()) {
    SCOPED_TRACE(pt.name);
    ASSERT_TRUE(RemoveAll(root));
    installPrevious();
    const Previous before = previous();

    killAt(p2, pt.args);

    // A check-only run reports the interrupted run and leaves it be.
    expectCheckLeavesItBe(p2, pt.recovers);
    // The next run finishes the killed one first, then stops in step 1 (no space).
    recoverOnly(p2);
    EXPECT_EQ(countLines("RECOVERY: a previous upgrade was interrupted ("), pt.recovers ? 1 : 0);
    EXPECT_FALSE(Exists(layout.JournalFile()));
    if (pt.newVersionKept) {
      EXPECT_EQ(ReadCurrent(root)->Release, v2.buildId());
      EXPECT_EQ(releases(), (std::vector<std::string>{v1.buildId(), v2.buildId()}));
      continue;
    }
    const Previous after = previous();
    EXPECT_TRUE(testing::SameTree(before.data, after.data));
    EXPECT_TRUE(testing::SameTree(before.bin, after.bin));
    EXPECT_EQ(after.current, before.current);
    EXPECT_EQ(releases(), std::vector<std::string>{v1.buildId()}) << "no stray release or staging folder";

    // And the new version goes in.
    Outcome done = driver(p2);
    ASSERT_EQ(done.status, 0) << done.output;
    EXPECT_EQ(ReadCurrent(root)->Release, v2.buildId());
    EXPECT_EQ(releases(), (std::vector<std::string>{v1.buildId(), v2.buildId()}));
    EXPECT_EQ(testing::ReadFile(Join(layout.Data(), "orders", "today.json")), before.data.at("orders/today.json"));
  }
}

TEST_F(CrashTest, KilledRecoveryIsRecoveredByTheNextRun) {
  installPrevious();
  const Previous before = previous();
  killAt(p2, {"--kill", "step:7"});
  // The recovery itself is cut off while it puts the shortcuts back.
  killAt(p2, {"--kill", "platform:RestoreShortcuts"});
  recoverOnly(p2);
  EXPECT_EQ(countLines("RECOVERY: a previous upgrade was interrupted ("), 2);
  const Previous after = previous();
  EXPECT_TRUE(testing::SameTree(before.data, after.data));
  EXPECT_TRUE(testing::SameTree(before.bin, after.bin));
  EXPECT_EQ(after.current, before.current);
  EXPECT_EQ(releases(), std::vector<std::string>{v1.buildId()});
}

TEST_F(CrashTest, NewInstallationKilledLeavesOnlyItsLog) {
  const std::vector<Point> points = {
      {"inside the backup", {"--kill", "platform:BackupShortcuts"}, true, false},
      {"part-way through an unpacked file", {"--kill", "read:150"}, true, false},
      {"release in place", {"--kill", "step:6"}, true, false},
      {"after the switch", {"--kill", "platform:SetupShortcuts"}, true, false},
      {"new version started", {"--kill", "platform:StartService"}, true, false},
  };
  for (const auto& pt : points) {
    SCOPED_TRACE(pt.name);
    ASSERT_TRUE(RemoveAll(root));
    killAt(p1, pt.args);
    expectCheckLeavesItBe(p1, pt.recovers);
    recoverOnly(p1);
    EXPECT_EQ(countLines("RECOVERY: a previous new was interrupted ("), 1);
    EXPECT_FALSE(Exists(layout.CurrentFile()));
    EXPECT_FALSE(Exists(layout.Bin()));
    EXPECT_FALSE(Exists(layout.Releases())) << "the root held no releases before";
    EXPECT_EQ(countLines("==== Brightledge EPOS installer 1.0.0 starting on"), 3) << "the killed run's log is kept";
    Outcome done = driver(p1);
    ASSERT_EQ(done.status, 0) << done.output;
    EXPECT_EQ(ReadCurrent(root)->Release, v1.buildId());
  }
}

TEST_F(CrashTest, DamagedJournalIsDiscarded) {
  installPrevious();
  killAt(p2, {"--kill", "step:6"});
  // The journal itself was damaged (half a file): it cannot steer a rollback.
  testing::WriteFile(layout.JournalFile(), "{\"stamp\": \"2026");
  Outcome done = driver(p2);
  ASSERT_EQ(done.status, 0) << done.output;
  EXPECT_EQ(countLines("RECOVERY"), 0);
  EXPECT_FALSE(Exists(layout.JournalFile()));
  // The killed run's unpacked folder is not the installed one, so the new run used a folder
  // of its own, and pruned the stray one.
  Current cur = *ReadCurrent(root);
  EXPECT_EQ(cur.Release.rfind(v2.buildId() + "-r", 0), 0u) << cur.Release;
  EXPECT_EQ(releases(), (std::vector<std::string>{v1.buildId(), cur.Release}));
}

}  // namespace
}  // namespace bl::crash
