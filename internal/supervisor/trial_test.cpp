// The supervisor's trial of an online update, on the real print bridge: the record left by the
// updater, the live test of the new release, and its two ends.
#include <gtest/gtest.h>

#include <algorithm>

#include "internal/base/fsutil.h"
#include "internal/base/json.h"
#include "internal/base/path.h"
#include "internal/procs/lock.h"
#include "internal/supervisor/supervisor.h"
#include "internal/supervisor/testing/till_root.h"
#include "internal/update/update.h"

namespace bl::supervisor {
namespace {

using namespace testing;
using bl::testing::ReadFile;

// The moment the updater has handed over: A was live, B is live now with A as its previous
// release, the venue's files were backed up, and the trial record is written.
struct SwitchedRoot : TillRoot {
  explicit SwitchedRoot(ReleaseFixture b = {kB, "0.9.0"}) {
    MakeRelease({kA, "0.8.2"});
    MakeRelease(b);
    WriteVenueData();
    SetCurrent(kA, "0.8.2");
    MakeBackup();
    SetCurrent(kB, "0.9.0", kA);
  }

  Json Result() const {
    auto j = ParseJSON(Read("data/run/update-result.json"));
    return j ? *j : Json();
  }

  // The result of a failed trial, and A live again with the venue's files as backed up.
  void ExpectRolledBack(const std::string& reason) {
    ASSERT_TRUE(WaitForLine("print bridge started (release " + kA, 30s)) << ReadFile(layout().BridgeLog());
    EXPECT_EQ(Count("online update to " + kB + " failed its test (" + reason + "); putting " + kA + " back"), 1)
        << ReadFile(layout().BridgeLog());
    EXPECT_EQ(Count("rollback problem"), 0);
    ASSERT_TRUE(WaitForResult());
    Json res = Result();
    EXPECT_EQ(res["ok"], false);
    EXPECT_EQ(res["rolledBack"], true);
    EXPECT_EQ(res["from"], kA);
    EXPECT_EQ(res["to"], kB);
    EXPECT_EQ(res["fromVersion"], "0.8.2");
    EXPECT_EQ(res["toVersion"], "0.9.0");
    EXPECT_EQ(res["message"], kRolledBackMessage);
    EXPECT_TRUE(ParseRFC3339(res["at"].get<std::string>()));
    EXPECT_FALSE(Has("data/run/update-pending.json"));
    EXPECT_FALSE(Has("releases/" + kB)) << "the failed release is removed";
    auto cur = ReadCurrent(root());
    ASSERT_TRUE(cur);
    EXPECT_EQ(cur->Release, kA);
    EXPECT_EQ(Read("data/config.js"), Read("backups/20261223-091500/data/config.js"));
    EXPECT_TRUE(WaitHealthy(port()));
  }
};

Options quickTrial() {
  Options o;
  o.trialMinCheck = 1500ms;
  return o;
}

TEST(Trial, APassingReleaseStaysAndOlderOnesGo) {
  SwitchedRoot r;
  r.MakeRelease({kC, "0.7.0", /*runtime=*/false});  // never started, only pruned
  r.Write("releases/" + kB + ".staging/leftover", "x");
  r.WritePending();
  r.Start();
  ASSERT_TRUE(r.WaitForLine("online update to " + kB + " passed its test")) << ReadFile(r.layout().BridgeLog());
  ASSERT_TRUE(r.WaitForResult());
  auto listed = [&] { return ListDir(r.layout().Releases()).value_or(std::vector<std::string>{}); };
  EXPECT_TRUE(r.WaitUntil([&] { return listed() == std::vector<std::string>{kA, kB}; }))
      << "the previous release is kept, older ones go";
  auto lines = r.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("print bridge started (release " + kB, 0), 0u);
  EXPECT_EQ(lines[1], "testing the new version " + kB + " for real");
  Json res = r.Result();
  EXPECT_EQ(res["ok"], true);
  EXPECT_EQ(res["rolledBack"], false);
  EXPECT_EQ(res["message"], "Updated to version 0.9.0. The new version was started and checked.");
  EXPECT_FALSE(r.Has("data/run/update-pending.json"));
  int pid = r.BridgePid();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(r.BridgePid(), pid) << "the bridge goes on running";
  EXPECT_TRUE(r.WaitHealthy(r.port()));
  r.Stop();
}

TEST(Trial, AReleaseWhoseBridgeFailsAtStartIsRolledBack) {
  SwitchedRoot r;
  // A damaged settings template in the release: its bridge ends at once.
  r.Write("releases/" + kB + "/bridge/bridge.config.example.json", "{ damaged");
  r.WritePending();
  r.Start();
  r.ExpectRolledBack("the new version stopped");
  EXPECT_EQ(r.Count("print bridge stopped: exit status 1"), 1);
  r.Stop();
}

TEST(Trial, AReleaseThatServesOtherBytesIsRolledBack) {
  SwitchedRoot r;
  r.Write("releases/" + kB + "/js/fixture.js", "changed after it was installed\n");
  r.WritePending();
  r.Start();
  r.ExpectRolledBack("js/fixture.js: is not the file that was installed");
  r.Stop();
}

TEST(Trial, AReleaseThatStopsDuringItsTestIsRolledBack) {
  SwitchedRoot r;
  // Without data/state.json the health check asks port 0 and never passes, while the bridge
  // serves on its settings' port: the trial is still under way when the bridge ends.
  ASSERT_TRUE(RemoveFile(Join(r.layout().Data(), "state.json")));
  r.Write("data/bridge.config.json", "{ \"port\": " + std::to_string(r.port()) + " }\n");
  r.MakeBackup();  // the backup holds this settings file
  r.WritePending();
  Options o;
  o.trialMinCheck = 20s;
  r.Start(o);
  ASSERT_TRUE(r.WaitForLine("testing the new version " + kB + " for real"));
  ASSERT_TRUE(r.WaitHealthy(r.port()));
  Kill(r.BridgePid());
  r.ExpectRolledBack("the new version stopped");
  r.Stop();
}

TEST(Trial, AReleaseThatCannotBeStartedIsRolledBack) {
  SwitchedRoot r({kB, "0.9.0", /*runtime=*/false});
  r.WritePending();
  r.Start();
  ASSERT_TRUE(r.WaitForLine("could not start the print bridge: "));
  r.ExpectRolledBack("the new version would not start");
  r.Stop();
}

TEST(Trial, ARecordFoundTooLateFailsWithoutStartingTheNewRelease) {
  SwitchedRoot r;
  r.WritePending(61s, 40);  // 21 s past its deadline
  r.Start();
  r.ExpectRolledBack("it was not tested in time");
  EXPECT_EQ(r.Count("print bridge started (release " + kB), 0);
  r.Stop();
}

TEST(Trial, ARecordAtTheEndOfItsGraceIsStillTested) {
  SwitchedRoot r;
  r.WritePending(55s, 40);  // 15 s past the deadline: within the 20 s grace
  r.Start();
  ASSERT_TRUE(r.WaitForLine("online update to " + kB + " passed its test")) << ReadFile(r.layout().BridgeLog());
  r.Stop();
}

TEST(Trial, ARecordForAnotherReleaseIsRemovedWithoutAResult) {
  SwitchedRoot r;
  r.SetCurrent(kA, "0.8.2");  // the updater failed before switching
  r.WritePending();
  r.Start();
  ASSERT_TRUE(r.WaitForLine("print bridge started (release " + kA));
  ASSERT_TRUE(r.WaitHealthy(r.port()));
  EXPECT_FALSE(r.Has("data/run/update-pending.json"));
  EXPECT_FALSE(r.Has("data/run/update-result.json"));
  EXPECT_EQ(r.Count("testing the new version"), 0);
  r.Stop();
}

// A record that does not read would hold every later online update back: it is set aside
// with a line, and the live release runs without a trial.
TEST(Trial, ARecordThatDoesNotReadIsSetAside) {
  SwitchedRoot r;
  r.Write("data/run/update-pending.json", "{\"from\": \"" + kA + "\", \"to\"");  // cut off mid-write
  r.Start();
  ASSERT_TRUE(r.WaitForLine("print bridge started (release " + kB));
  ASSERT_TRUE(r.WaitForLine("the update record does not read; set aside as update-pending.json."));
  EXPECT_FALSE(r.Has("data/run/update-pending.json"));
  auto names = ListDir(r.layout().Run()).value_or(std::vector<std::string>{});
  auto aside = std::find_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("update-pending.json.", 0) == 0; });
  ASSERT_NE(aside, names.end());
  EXPECT_EQ(r.Read("data/run/" + *aside), "{\"from\": \"" + kA + "\", \"to\"") << "kept for a look";
  EXPECT_EQ(r.Lines().front().find("the update record does not read"), 0u) << "before the bridge starts";
  EXPECT_EQ(r.Count("testing the new version"), 0);
  EXPECT_FALSE(r.Has("data/run/update-result.json"));
  r.Stop();
}

TEST(Trial, AStopRequestLeavesTheRecordForTheNextSupervisor) {
  SwitchedRoot r;
  ASSERT_TRUE(RemoveFile(Join(r.layout().Data(), "state.json")));  // the trial cannot pass: see above
  r.Write("data/bridge.config.json", "{ \"port\": " + std::to_string(r.port()) + " }\n");
  r.WritePending();
  Options o;
  o.trialMinCheck = 20s;
  r.Start(o);
  ASSERT_TRUE(r.WaitForLine("testing the new version " + kB + " for real"));
  r.Stop();
  EXPECT_TRUE(r.Has("data/run/update-pending.json"));
  EXPECT_FALSE(r.Has("data/run/update-result.json"));
  EXPECT_EQ(r.Lines().back(), "print bridge stopped on request");

  // The next supervisor resumes the trial; with the state back it passes.
  r.WriteVenueData();
  r.Start();
  ASSERT_TRUE(r.WaitForLine("online update to " + kB + " passed its test")) << ReadFile(r.layout().BridgeLog());
  EXPECT_EQ(r.Count("testing the new version " + kB + " for real"), 2);
  r.Stop();
}

TEST(Trial, ChangedSettingsRestartTheTrialAndOneResultIsWritten) {
  SwitchedRoot r;
  ASSERT_TRUE(RemoveFile(Join(r.layout().Data(), "state.json")));  // the trial cannot pass
  r.Write("data/bridge.config.json", "{ \"port\": " + std::to_string(r.port()) + " }\n");
  r.MakeBackup();
  // 12 s to the deadline: room for a slow start of Node.js before the settings change, and the
  // second trial gets what is left of it.
  r.WritePending(0s, 12);
  Options o;
  o.trialMinCheck = 2s;
  r.Start(o);
  ASSERT_TRUE(r.WaitForLine("testing the new version " + kB + " for real"));
  ASSERT_TRUE(r.WaitHealthy(r.port()));
  r.Write("data/bridge.config.json", "{ \"port\": " + std::to_string(r.port()) + ", \"width\": 32 }\n");
  ASSERT_TRUE(r.WaitForLine("testing the new version " + kB + " for real", 10s, 2));
  EXPECT_EQ(r.Count("settings changed; restarting the print bridge"), 1);
  EXPECT_FALSE(r.Has("data/run/update-result.json")) << "the abandoned trial wrote nothing";
  ASSERT_TRUE(r.WaitForLine("online update to " + kB + " failed its test", 30s));
  EXPECT_EQ(r.Count("online update to " + kB + " failed its test (the print bridge did not start); putting " + kA +
                    " back"),
            1);
  EXPECT_EQ(r.Count("online update to"), 1) << "one end, one result";
  ASSERT_TRUE(r.WaitForResult());
  EXPECT_EQ(r.Result()["rolledBack"], true);
  r.Stop();
}

TEST(Trial, WithThePreviousReleaseGoneTheNewOneStaysLive) {
  SwitchedRoot r;
  r.Write("releases/" + kB + "/js/fixture.js", "changed after it was installed\n");
  ASSERT_TRUE(RemoveAll(r.layout().Release(kA)));
  r.WritePending();
  r.Start(quickTrial());
  ASSERT_TRUE(r.WaitForLine("rollback problem: the previous version is no longer on this computer"))
      << ReadFile(r.layout().BridgeLog());
  ASSERT_TRUE(r.WaitForLine("print bridge started (release " + kB, 20s, 2)) << "the new release, without a trial";
  ASSERT_TRUE(r.WaitForResult());
  Json res = r.Result();
  EXPECT_EQ(res["ok"], false);
  EXPECT_EQ(res["rolledBack"], false) << "nothing was put back";
  EXPECT_EQ(res["message"], std::string(kNotPutBackPrefix) + "the previous version is no longer on this computer");
  EXPECT_FALSE(r.Has("data/run/update-pending.json"));
  auto cur = ReadCurrent(r.root());
  ASSERT_TRUE(cur);
  EXPECT_EQ(cur->Release, kB);
  EXPECT_EQ(r.Count("testing the new version"), 1);
  r.Stop();
}

TEST(Trial, ADataFileThatCannotBeRestoredIsReported) {
  SwitchedRoot r;
  r.Write("releases/" + kB + "/js/fixture.js", "changed after it was installed\n");
  ASSERT_TRUE(RemoveFile(Join(r.layout().Data(), "config.js")));
  ASSERT_TRUE(MkdirAll(Join(r.layout().Data(), "config.js", "in-the-way")));
  r.WritePending();
  r.Start(quickTrial());
  ASSERT_TRUE(r.WaitForLine("rollback problem: "));
  ASSERT_TRUE(r.WaitForLine("print bridge started (release " + kA));
  ASSERT_TRUE(r.WaitForResult());
  Json res = r.Result();
  EXPECT_EQ(res["rolledBack"], true);
  std::string msg = res["message"];
  EXPECT_EQ(msg.rfind(kDataFileNeedsLookPrefix, 0), 0u) << msg;
  EXPECT_GT(msg.size(), std::string(kDataFileNeedsLookPrefix).size()) << "followed by the copy error";
  EXPECT_EQ(ReadCurrent(r.root())->Release, kA);
  r.Stop();
}

}  // namespace
}  // namespace bl::supervisor
