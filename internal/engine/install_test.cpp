// Install as a whole: the nine steps and their log, the defaults of the options, the ways a
// run ends before its steps, the last-resort guard and the simulated power cut.
#include "internal/engine/install.h"

#include <stdexcept>

#include "internal/core/records.h"
#include "internal/engine/testing/testkit.h"

namespace bl::testing {
namespace {

// Position gives the step number: the entry at index 0 is step 1 and the entry at index 8 is step
// 9. The nine-step test builds its expected screen events from this list, so both wording and
// order must match what the engine reports.
const std::vector<std::string> kStepTitles = {
    "Checking this computer",
    "Getting ready to protect your settings",
    "Closing the till and the print bridge safely",
    "Making a backup of everything first",
    "Unpacking the new version and checking every file",
    "Carrying over your settings and pairing",
    "Switching to the new version and setting up start-up",
    "Starting Brightledge EPOS and testing it",
    "Finishing",
};

TEST_F(EngineTest, NewInstallationRunsNineStepsAndLogsEach) {
  TestPayload p;
  auto r = install(p);
  ASSERT_TRUE(r.OK) << r.Plain;
  EXPECT_EQ(r.Mode, "new");
  EXPECT_EQ(r.Kind, engine::InstallMode::New);
  EXPECT_EQ(r.Release, "0.8.2-b2026122002");
  EXPECT_EQ(r.Root, root);
  EXPECT_EQ(r.LogFile, Join(root, "data", "logs", "install.log"));
  // The first run in a test is stamped 20261223-010001 and the second 20261223-010002. The same
  // stamp names the backup folder and reappears in the recovery message of a later run.
  EXPECT_EQ(r.BackupDir, Join(root, "backups", "20261223-010001"));
  EXPECT_EQ(r.Plain, "All done. Brightledge EPOS is ready.");
  EXPECT_FALSE(r.RolledBack);

  // The screen event has one blank between the count and the title, while the log line checked
  // further down has two. Comparing the whole list also catches a missing, repeated or reordered
  // step.
  std::vector<std::string> want;
  for (size_t i = 0; i < kStepTitles.size(); ++i)
    want.push_back("STEP " + std::to_string(i + 1) + "/9 " + kStepTitles[i]);
  EXPECT_EQ(ui.steps(), want);
  EXPECT_TRUE(ui.has("DETAIL Brightledge EPOS version 0.8.2"));

  auto lines = logLines();
  ASSERT_FALSE(lines.empty());
  // 1.0.0 is the installer program's own version. This line is written before the contents list is
  // read, so the payload's 0.8.2 is not yet known.
  EXPECT_EQ(lines.front(), "==== Brightledge EPOS installer 1.0.0 starting on windows/win-x64");
  EXPECT_EQ(lines.back(), "SUCCESS new release=0.8.2-b2026122002 backup=" + r.BackupDir);
  EXPECT_TRUE(logHas("STEP 1/9  Checking this computer"));
  EXPECT_TRUE(logHas("STEP 9/9  Finishing"));
  EXPECT_TRUE(logHas("     The installer's own files are all intact."));
  EXPECT_TRUE(logHas("     Every file matches its checksum."));
  EXPECT_TRUE(logHas("     Backup saved and checked: " + r.BackupDir));
  EXPECT_FALSE(logHasPrefix("Brightledge EPOS version")) << "that detail goes to the screen only";
  // The line format: local time, two blanks, the message, CR LF.
  std::string text = logText();
  // The time stamp fills positions 0 to 18, so the two blanks sit at 19 and 20.
  EXPECT_EQ(text.substr(19, 2), "  ");
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");

  // What a new installation leaves: the release, the launcher, the switch, no journal.
  auto cur = ReadCurrent(root);
  ASSERT_TRUE(cur);
  EXPECT_EQ(cur->Release, "0.8.2-b2026122002");
  EXPECT_EQ(cur->AppVersion, "0.8.2");
  // The build sequence is the number that follows "-b" in the release id.
  EXPECT_EQ(cur->BuildSeq, 2026122002);
  EXPECT_EQ(cur->Previous, "");
  EXPECT_EQ(ReadFile(rel("bin/brightledge-epos.exe")), p.launcher);
  EXPECT_EQ(ReadFile(rel("releases/0.8.2-b2026122002/RELEASE.json")), EncodeManifest(p.manifest()));
  EXPECT_FALSE(FileExists(layout.JournalFile()));
  EXPECT_TRUE(plat.shortcuts);
  // The uninstall entry names this root and version, and the size of the release and launcher.
  ASSERT_TRUE(plat.entry);
  EXPECT_EQ(plat.entry->root, root);
  EXPECT_EQ(plat.entry->version, "0.8.2");
  // The size starts from the launcher because it lies in bin, outside the release folder that the
  // loop adds up. Folder entries in a snapshot have empty contents and add nothing.
  uint64_t bytes = p.launcher.size();
  for (const auto& [rel, bytesOf] : Snapshot(layout.Release("0.8.2-b2026122002"))) bytes += bytesOf.size();
  // Rounds up to whole kilobytes: 1024 bytes give 1, 1025 bytes give 2.
  EXPECT_EQ(plat.entry->sizeKB, (bytes + 1023) / 1024);
  EXPECT_EQ(plat.count("StartService"), 1);
  EXPECT_EQ(plat.count("OpenTill"), 1);
  ASSERT_EQ(plat.healthCalls.size(), 1u);
  EXPECT_EQ(plat.healthCalls[0].release, "0.8.2-b2026122002");
  EXPECT_EQ(plat.healthCalls[0].files, 11u) << "the payload files of this machine";
}

// Each row changes one option through tweak and then judges the outcome through check. The checks
// read the shared ui and plat as well as the result, so the loop has to reset both between rows.
TEST_F(EngineTest, OptionDefaults) {
  TestPayload p;
  struct Case {
    const char* name;
    std::function<void(engine::Options&)> tweak;
    std::function<void(const engine::Result&)> check;
  } cases[] = {
      {"no UI: the same run, nothing shown", [](engine::Options& o) { o.UI = nullptr; },
       [&](const engine::Result& r) {
         EXPECT_TRUE(r.OK) << r.Plain;
         // Install puts its own NopUI in place of the null pointer, so the test's recorder hears
         // nothing while the log is still written.
         EXPECT_TRUE(ui.events.empty());
         EXPECT_TRUE(logHas("STEP 8/9  Starting Brightledge EPOS and testing it"));
       }},
      {"no root: the platform's default",
       [&](engine::Options& o) {
         // The fake platform's default is pointed at the test's own root, so the log helpers still
         // look in the folder the run used.
         o.Root.clear();
         plat.defaultRoot = root;
       },
       [&](const engine::Result& r) {
         EXPECT_TRUE(r.OK) << r.Plain;
         EXPECT_EQ(r.Root, root);
         EXPECT_EQ(plat.count("DefaultRoot"), 1);
       }},
      {"zero health time: 45 s", [](engine::Options&) {},
       [&](const engine::Result&) {
         ASSERT_EQ(plat.healthCalls.size(), 1u);
         EXPECT_EQ(plat.healthCalls[0].limit, std::chrono::seconds(45));
       }},
      {"a health time is used as given", [](engine::Options& o) { o.HealthTimeout = std::chrono::milliseconds(1500); },
       [&](const engine::Result&) {
         ASSERT_EQ(plat.healthCalls.size(), 1u);
         EXPECT_EQ(plat.healthCalls[0].limit, std::chrono::milliseconds(1500));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the removal, the second row would find this release installed and run as a repair.
    // The fresh platform also keeps the call counts at one per row, and it must come before
    // install applies the tweak, which may set defaultRoot.
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    ui.events.clear();
    c.check(install(p, c.tweak));
  }
}

TEST_F(EngineTest, RootThatCannotBeCreatedEndsAtOnce) {
  // A plain file sits where the parent folder would have to be, so creating the log folder beneath
  // it fails.
  WriteFile(tmp / "blocked", "a file where a folder should be");
  root = tmp / "blocked/root";
  auto r = install(TestPayload{});
  EXPECT_FALSE(r.OK);
  EXPECT_EQ(r.Plain, "This computer would not let the installer create its folder at " + root +
                         ". Please ask Brightledge for help.");
  // The log folder is made before body runs, and body sends the first event, so a failure here
  // stays silent on screen.
  EXPECT_TRUE(ui.events.empty());
  EXPECT_EQ(r.LogFile, "") << "no log was made";
}

TEST_F(EngineTest, DamagedContentsListChangesNothing) {
  std::string dir = payloadDir(TestPayload{});
  ASSERT_TRUE(RemoveFile(Join(dir, "MANIFEST.json")));
  FolderTree fs(dir);
  auto r = engine::Install({}, options(fs));
  EXPECT_FALSE(r.OK);
  EXPECT_EQ(r.Plain, "This installer file looks damaged. Please copy it again from the original and try again.");
  EXPECT_TRUE(logHasPrefix("ERROR the installer is missing its contents list: ")) << logText();
  // The log is taken out of the comparison because its text varies. What remains must be exactly
  // the two folders made for it, which shows that no journal, backup or release was started.
  Tree left = Snapshot(root);
  left.erase("data/logs/install.log");
  EXPECT_EQ(left, (Tree{{"data/", ""}, {"data/logs/", ""}}));
  // The release id is copied into the result only after the contents list has loaded.
  EXPECT_TRUE(r.Release.empty());
}

// The exception leaves steps() without passing through fail(), which is where an ordinary error is
// handled. It lands in Install's catch, so RolledBack stays false and the journal survives.
TEST_F(EngineTest, UnexpectedFailureIsCaughtWithoutRollback) {
  TestPayload p;
  plat.onStopEverything = [](const Layout&) { throw std::runtime_error("stop script exploded"); };
  auto r = install(p);
  EXPECT_FALSE(r.OK);
  EXPECT_FALSE(r.RolledBack);
  EXPECT_EQ(r.Plain, "Something unexpected went wrong. Please try again, or ask Brightledge for help.");
  EXPECT_EQ(logLines().back(), "PANIC stop script exploded");
  EXPECT_FALSE(logHasPrefix("ROLLBACK"));
  EXPECT_TRUE(FileExists(layout.JournalFile())) << "left for the next run";

  // The next run finishes the abandoned one first, then installs.
  plat.onStopEverything = nullptr;
  auto again = install(p);
  EXPECT_TRUE(again.OK) << again.Plain;
  // The word "new" is the mode of the interrupted run, and the stamp in brackets is that run's
  // too.
  EXPECT_TRUE(logHasPrefix("RECOVERY: a previous new was interrupted (20261223-010001). Rolling back first."));
}

TEST_F(EngineTest, SimulatedPowerCutAbandonsTheRun) {
  TestPayload v1, v2("0.9.0", 2027010101);
  installed(v1);
  auto r = install(v2, [](engine::Options& o) {
    // The wrapped error must still be recognised by Is(), because body compares against the
    // sentinel before it hands anything to fail().
    o.AfterSwitch = [] { return Fail(engine::ErrSimulatedPowerCut().Wrap("after switch")); };
  });
  EXPECT_FALSE(r.OK);
  EXPECT_FALSE(r.RolledBack);
  EXPECT_EQ(r.Plain, "The installer was stopped part-way (simulated).");
  EXPECT_EQ(engine::ErrSimulatedPowerCut().Text(), "simulated power cut");
  // The power-cut branch returns without writing an error line.
  EXPECT_FALSE(logHasPrefix("ERROR"));
  EXPECT_TRUE(FileExists(layout.JournalFile()));
  EXPECT_EQ(ReadCurrent(root)->Release, v2.buildId()) << "abandoned right after the switch";

  // The next run rolls it back before its own step 1, then completes.
  ui.events.clear();
  auto next = install(v2);
  ASSERT_TRUE(next.OK) << next.Plain;
  // Guards the indexing below. Event 0 is the version detail, which body sends before it looks for
  // a journal.
  ASSERT_GE(ui.events.size(), 3u);
  EXPECT_EQ(ui.events[1], "DETAIL A previous installation was interrupted. Putting your settings back first.");
  EXPECT_EQ(ui.events[2], "STEP 1/9 Checking this computer");
  // Had the recovery not come first, the current release would still be v2 and the mode would be
  // "repair".
  EXPECT_EQ(next.Mode, "upgrade") << "step 1 saw the restored version";
  EXPECT_EQ(next.Kind, engine::InstallMode::Upgrade);
  auto lines = logLines();
  // Gives the index of the first log line starting with the prefix, or lines.size() when there is
  // none.
  auto at = [&](const std::string& prefix) {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0) return i;
    return lines.size();
  };
  size_t recovery = at("RECOVERY: a previous upgrade was interrupted (20261223-010002). Rolling back first.");
  ASSERT_LT(recovery, lines.size());
  EXPECT_LT(recovery, at("ROLLBACK complete"));
  EXPECT_EQ(lines.size() - 1, at("SUCCESS upgrade release=0.9.0-b2027010101"));
}

// An ordinary error from the same hook takes the other path: body passes it to fail(), whose
// result replaces the run's own.
TEST_F(EngineTest, AfterSwitchFailureRollsBack) {
  TestPayload v1, v2("0.9.0", 2027010101);
  installed(v1);
  const std::string before = ReadFile(layout.CurrentFile());
  auto r = install(v2, [](engine::Options& o) { o.AfterSwitch = [] { return Fail("hook refused"); }; });
  EXPECT_FALSE(r.OK);
  EXPECT_TRUE(r.RolledBack);
  // Only the start of the sentence is compared; the rest may vary.
  EXPECT_EQ(r.Plain.rfind("A step after switching over failed. Nothing has been lost", 0), 0u) << r.Plain;
  EXPECT_TRUE(logHas("ERROR A step after switching over failed. (hook refused)"));
  // The record of the current release must return byte for byte to what v1 had written.
  EXPECT_EQ(ReadFile(layout.CurrentFile()), before);
}

}  // namespace
}  // namespace bl::testing
