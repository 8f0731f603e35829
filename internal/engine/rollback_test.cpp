// The rollback of a failed run and the recovery of an interrupted one.
#include "internal/core/records.h"
#include "internal/engine/journal.h"
#include "internal/engine/testing/testkit.h"

namespace bl::testing {
namespace {

// Both payloads are constant and shared by the tests. Most install one build and then run the
// other over it; the repair test installs v2 over v2, because there the release to restore is the
// release that failed.
const TestPayload v1;  // 0.8.2-b2026122002
const TestPayload v2("0.9.0", 2027010101);

// Begins with a space because it is appended to the sentence naming the failure. Both are plain
// character pointers, so one side has to be made a std::string before they can be joined.
constexpr const char* kRestored =
    " Nothing has been lost: your previous working version has been restored. Your settings and saved data are as "
    "they were.";
const char* kLiveCheck = "The new version started but did not pass its live check.";

// The live check fails for `release` and passes for every other.
std::function<Result<void>(const std::string&, int)> failsFor(const std::string& release) {
  // `release` is captured by copy, since the returned function is kept in the platform and called
  // long after this one has returned. The port is ignored: only the release decides the outcome.
  return [release](const std::string& r, int) -> Result<void> {
    if (r == release) return Fail("the print bridge did not start");
    return Ok();
  };
}

// What must be as before: the venue's data (without the log, hand-over and browser folders),
// the launcher and current.json.
struct Previous {
  Tree data, bin;
  // Kept as raw text, not as a parsed record, so current.json written back with the same values
  // but other formatting counts as a difference.
  std::string current;
};
Previous previousOf(const Layout& l) {
  // The three folders left out are those a rollback deliberately leaves alone. A run may add to
  // them, so comparing them would fail even after a full restore.
  return {Snapshot(l.Data(), {"logs", "run", "browser-profile"}), Snapshot(l.Bin()), ReadFile(l.CurrentFile())};
}
void expectSame(const Previous& a, const Previous& b) {
  EXPECT_TRUE(SameTree(b.data, a.data));
  EXPECT_TRUE(SameTree(b.bin, a.bin));
  EXPECT_EQ(a.current, b.current);
}

TEST_F(EngineTest, FailedUpgradeRestoresThePreviousVersion) {
  installed(v1);
  WriteFile(rel("data/orders/today.json"), "[1,2,3]");
  const Previous before = previousOf(layout);
  const auto entryBefore = plat.entry;
  ASSERT_TRUE(entryBefore);
  // The failed run uses another port, so its settle step rewrites state.json.
  plat.health = failsFor(v2.buildId());
  // The previous version serves 8787. With 9000 given here, state.json differs from its backup
  // when the rollback starts, so both its restoring and the choice of port for the last check are
  // really exercised.
  auto r = install(v2, [](engine::Options& o) { o.Port = 9000; });
  EXPECT_FALSE(r.OK);
  EXPECT_TRUE(r.RolledBack);
  // RolledBack says that a rollback was run, Restored that it finished without a problem. The two
  // differ when a sub-step fails, as in RollbackProblemsAreLoggedAndKeepTheJournal.
  EXPECT_TRUE(r.Restored);
  EXPECT_EQ(r.Plain, kLiveCheck + std::string(kRestored));
  expectSame(previousOf(layout), before);
  // The exact list also rules out a leftover staging folder of v2, which would stand beside the
  // releases under its own name.
  EXPECT_EQ(Names(layout.Releases()), std::vector<std::string>{v1.buildId()});
  EXPECT_TRUE(plat.shortcuts);
  EXPECT_EQ(plat.entry, entryBefore) << "the previous version's uninstall entry";
  EXPECT_FALSE(FileExists(layout.JournalFile()));

  EXPECT_TRUE(
      logHas("ERROR The new version started but did not pass its live check. (the print bridge did not start)"));
  EXPECT_TRUE(logHas("ROLLBACK begins (mode upgrade, backup " + r.BackupDir + ")"));
  EXPECT_TRUE(logHas("ROLLBACK: previous version " + v1.buildId() + " is running and healthy"));
  EXPECT_EQ(logLines().back(), "ROLLBACK complete");
  EXPECT_TRUE(ui.has("DETAIL Putting everything back the way it was."));
  EXPECT_FALSE(logHasPrefix("     Putting everything back")) << "shown, not logged";

  // One start for the new version and one for the previous version during the rollback. The health
  // calls pair up the same way: index 0 is v2, index 1 is v1.
  EXPECT_EQ(plat.count("StartService"), 2);
  ASSERT_EQ(plat.healthCalls.size(), 2u);
  EXPECT_EQ(plat.healthCalls[1].release, v1.buildId());
  // This holds only because the rollback puts state.json back before it reads the port. Read
  // earlier, or taken from the journal, it would be the failed run's 9000.
  EXPECT_EQ(plat.healthCalls[1].port, 8787) << "the port the previous version serves, from its state.json";
  EXPECT_EQ(plat.healthCalls[1].limit, std::chrono::seconds(40));
  EXPECT_EQ(plat.healthCalls[1].files, 11u) << "the previous release's own files, from its RELEASE.json";
}

TEST_F(EngineTest, RollbackOpensTheTillAgainAsStepNineWould) {
  constexpr const char* kHowToOpen = " To open the till, use the Brightledge EPOS shortcut on the desktop.";
  struct Case {
    const char* name;
    bool noLaunch, browser, openFails;
    bool opened;
  } cases[] = {
      {"a browser, no -no-launch", false, true, false, true},
      {"-no-launch", true, true, false, false},
      {"no browser", false, false, false, false},
      {"the window cannot be opened", false, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the root and the fake platform both start afresh. Failures
    // and settings planted by one case would otherwise leak into the next.
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    installed(v1);
    plat.browser.found = c.browser;
    if (c.openFails) plat.failures["OpenTill"] = {Error::New("no display")};
    plat.health = failsFor(v2.buildId());
    auto r = install(v2, [&](engine::Options& o) { o.NoLaunch = c.noLaunch; });
    ASSERT_TRUE(r.Restored);
    // Counts attempts, not successes. In the last case a browser is there and launching is
    // allowed, so the count is 1 although the window fails to open, and the message still ends
    // with how to open the till.
    EXPECT_EQ(plat.count("OpenTill"), c.browser && !c.noLaunch ? 1 : 0);
    if (c.opened) {
      EXPECT_EQ(plat.calls.back(), "OpenTill") << "after the previous version passed its check";
      EXPECT_EQ(r.Plain, kLiveCheck + std::string(kRestored));
    } else {
      EXPECT_EQ(r.Plain, kLiveCheck + std::string(kRestored) + kHowToOpen);
    }
    // A window that will not open is logged but is not a rollback problem: Restored was already
    // required to be true above, for this case too.
    EXPECT_EQ(logHas("ROLLBACK: the till window could not be opened: no display"), c.openFails);
  }
}

// In a repair the journal's new release and previous release are the same, and the rollback must
// then skip deleting the new release's folder. Without that condition it would remove the only
// version it could restart.
TEST_F(EngineTest, RepairWhoseReusedFolderFailsKeepsIt) {
  installed(v2);
  const Previous before = previousOf(layout);
  const Tree release = Snapshot(layout.Release(v2.buildId()));
  // failsFor cannot be used, because both checks are for the same release. This one goes by call
  // number: n becomes 1 for the new run and fails, then 2 for the rollback and passes.
  plat.health = [n = 0](const std::string&, int) mutable -> Result<void> {
    if (++n == 1) return Fail("the print bridge did not start");
    return Ok();
  };
  auto r = install(v2);
  EXPECT_TRUE(r.RolledBack);
  EXPECT_EQ(r.Plain, kLiveCheck + std::string(kRestored));
  EXPECT_TRUE(SameTree(release, Snapshot(layout.Release(v2.buildId()))));
  expectSame(previousOf(layout), before);
  EXPECT_EQ(plat.healthCalls.at(1).release, v2.buildId()) << "the same release restarted";
}

TEST_F(EngineTest, FailedNewInstallationLeavesOnlyTheLog) {
  // Another root's uninstall entry was there before the second case.
  const FakePlatform::Entry other{"D:\\Till", "0.7.0", 4096};
  struct Case {
    const char* name;
    bool releasesExisted;
    std::optional<FakePlatform::Entry> entry;
  } cases[] = {{"into a root that did not exist", false, std::nullopt},
               {"into a root with an empty releases folder", true, other}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    plat.entry = c.entry;
    // Creating releases also creates the root, so the root counts as there before the run. That is
    // what spares the folder: being empty, it would otherwise be removed at the end of the
    // rollback, as in the first case.
    if (c.releasesExisted) {
      ASSERT_TRUE(MkdirAll(layout.Releases()));
    }
    plat.health = failsFor(v1.buildId());
    auto r = install(v1);
    EXPECT_TRUE(r.RolledBack);
    EXPECT_EQ(r.Plain, kLiveCheck + std::string(" Nothing was installed, and this computer is as it was before."))
        << "there was no previous version to restore";
    EXPECT_EQ(plat.count("OpenTill"), 0);
    EXPECT_FALSE(Exists(layout.CurrentFile()));
    EXPECT_FALSE(Exists(layout.Bin()));
    EXPECT_FALSE(Exists(layout.Release(v1.buildId())));
    EXPECT_EQ(Exists(layout.Releases()), c.releasesExisted);
    EXPECT_EQ(Names(layout.Data()), (std::vector<std::string>{"browser-profile", "logs", "run"}));
    EXPECT_FALSE(plat.shortcuts) << "the new shortcuts are removed";
    EXPECT_EQ(plat.entry, c.entry) << "the uninstall entry as it was";
    auto lines = logLines();
    EXPECT_EQ(lines.front(), "==== Brightledge EPOS installer 1.0.0 starting on windows/win-x64");
    EXPECT_EQ(lines.back(), "ROLLBACK complete");
    EXPECT_EQ(plat.count("StartService"), 1) << "nothing to restart";
  }
}

TEST_F(EngineTest, VenueFilesFromBeforeANewInstallationSurviveItsRollback) {
  struct Case {
    const char* name;
    std::function<void()> failure;
    bool backupComplete;
  } cases[] = {
      {"failure before the backup exists", [&] { plat.portBusyPolls = -1; }, false},
      {"failure after the settings were placed", [&] { plat.health = failsFor(v1.buildId()); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    WriteFile(rel("data/config.js"), "the venue's own settings, copied in by hand");
    WriteFile(rel("data/menu/today.json"), "{\"specials\": 2}");
    // The different formatting makes the second case meaningful: the rollback deletes only entries
    // that were not there before, so a rewritten state.json gets its old bytes back only through
    // the backup.
    WriteFile(rel("data/state.json"), "{\"port\":8787}");  // compact: the run writes it indented
    const Tree before = Snapshot(layout.Data(), {"logs", "run", "browser-profile"});
    // Must come after the platform is reset above, which would wipe the planted failure.
    c.failure();
    auto r = install(v1);
    EXPECT_TRUE(r.RolledBack);
    EXPECT_EQ(FileExists(Join(r.BackupDir, "BACKUP.json")), c.backupComplete);
    EXPECT_EQ(r.Mode, "new");
    Tree after = Snapshot(layout.Data(), {"logs", "run", "browser-profile"});
    EXPECT_TRUE(SameTree(before, after)) << "kept, restored where the run changed them, and what the run made is gone";
  }
}

TEST_F(EngineTest, MigrationRollbackRestartsTheOlderTill) {
  // Outside the root, so the older till written once here survives the clearing of the root at the
  // start of each case.
  const std::string dir = tmp / "older/brightledge-epos-till";
  WriteFile(Join(dir, "index.html"), "older");
  struct Case {
    const char* name;
    bool foundAgain;  // the platform still finds it when the rollback runs
  } cases[] = {{"found", true}, {"no longer found", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    plat.legacy = LegacyInstall{dir, Join(dir, "config.js"), "", "", ""};
    // Interrupted after the switch; the next run recovers it.
    auto cut =
        install(v1, [](engine::Options& o) { o.AfterSwitch = [] { return Fail(engine::ErrSimulatedPowerCut()); }; });
    ASSERT_FALSE(cut.OK);
    // Recovery asks the platform for the older till again. When nothing is found, the rollback
    // falls back on the folder named in the journal, so RestartLegacy must be called with the same
    // folder in both cases.
    if (!c.foundAgain) plat.legacy.reset();
    plat.forget();
    // The next run recovers, then stops in step 1 for lack of space.
    plat.freeBytes = uint64_t(1000);
    auto r = install(v1);
    EXPECT_FALSE(r.RolledBack) << "recovered before step 1; its own failure changed nothing";
    EXPECT_EQ(plat.count("RestartLegacy " + dir), 1);
    EXPECT_FALSE(Exists(layout.CurrentFile()));
    EXPECT_TRUE(logHas("ROLLBACK begins (mode update-from-older-folder, backup " + cut.BackupDir + ")"));
  }
}

TEST_F(EngineTest, RollbackProblemsAreLoggedAndKeepTheJournal) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    const char* problem;
    // Tells how far the run got: 1 when the previous version never started, so its check was
    // skipped; 2 when the rollback went on to the check despite the problem.
    int healthCalls;
    bool currentBack = true;  // current.json names the previous release again
  } cases[] = {
      {"previous version cannot be started",
       [&] {
         // The 2 makes the second StartService call fail. The first starts v2, whose live check
         // then fails; the second is the rollback's restart of v1.
         plat.failures["StartService"] = {Error::New("no launcher"), 2};
       },
       "ROLLBACK problem: restart previous version: no launcher", 1},
      {"previous version fails its check",
       [&] {
         plat.health = [](const std::string&, int) -> Result<void> { return Fail("the print bridge did not start"); };
       },
       "ROLLBACK problem: previous version health check: the print bridge did not start", 2},
      {"shortcuts cannot be put back", [&] { plat.failures["RestoreShortcuts"] = {Error::New("desktop locked")}; },
       "ROLLBACK problem: restore shortcuts: desktop locked", 2},
      {"the uninstall entry cannot be put back",
       [&] { plat.failures["RestoreUninstallEntry"] = {Error::New("registry locked")}; },
       "ROLLBACK problem: restore the uninstall entry: registry locked", 2},
      {"a data file cannot be put back",
       [&] {
         // The health hook serves as a point in time: it runs after the switch and before the
         // rollback, so the obstacle is in place exactly when the restore begins.
         plat.health = [&](const std::string& release, int) -> Result<void> {
           if (release != v2.buildId()) return Ok();
           // Something holds the place of state.json when the rollback wants it back.
           EXPECT_TRUE(RemoveFile(layout.StateFile()));
           // Writing a file below that path turns state.json into a folder that is not empty,
           // which the copy from the backup cannot replace.
           WriteFile(Join(layout.StateFile(), "x"), "in the way");
           return Fail("the print bridge did not start");
         };
       },
       "ROLLBACK problem: restore state.json: ", 2},
      {"current.json cannot be put back",
       [&] {
         plat.health = [&](const std::string& release, int) -> Result<void> {
           if (release != v2.buildId()) return Ok();
           // A folder in the way of the temporary file makes the atomic write fail. current.json
           // then goes on naming v2, which is why this case sets currentBack to false.
           EXPECT_TRUE(MkdirAll(layout.CurrentFile() + ".tmp"));
           return Fail("the print bridge did not start");
         };
       },
       "ROLLBACK problem: restore current.json: ", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    installed(v1);
    // Set before setup so that a case can replace it with a health hook of its own.
    plat.health = failsFor(v2.buildId());
    c.setup();
    auto r = install(v2, [](engine::Options& o) { o.Port = 9000; });
    EXPECT_TRUE(r.RolledBack);
    EXPECT_FALSE(r.Restored) << "the heading must not claim a full restore";
    EXPECT_EQ(r.Plain, std::string(kLiveCheck) +
                           " The installer could not fully put things back. Your backup is safe at " + r.BackupDir +
                           ". Please ask Brightledge for help.");
    EXPECT_TRUE(logHasPrefix(c.problem)) << logText();
    EXPECT_FALSE(logHas("ROLLBACK complete"));
    EXPECT_TRUE(FileExists(layout.JournalFile())) << "the next run tries again";
    EXPECT_EQ(plat.healthCalls.size(), size_t(c.healthCalls));
    if (c.currentBack) {
      EXPECT_EQ(ReadCurrent(root)->Release, v1.buildId()) << "everything else was still put back";
    }
  }
}

TEST_F(EngineTest, PreviousReleaseWithoutItsDescriptionIsStillTested) {
  installed(v1);
  ASSERT_TRUE(RemoveFile(Join(layout.Release(v1.buildId()), "RELEASE.json")));
  plat.health = failsFor(v2.buildId());
  auto r = install(v2);
  EXPECT_EQ(r.Plain, kLiveCheck + std::string(kRestored));
  ASSERT_EQ(plat.healthCalls.size(), 2u);
  // With no manifest to read, the list of expected files stays empty, and the check runs with 0
  // files instead of being skipped or counted as a problem.
  EXPECT_EQ(plat.healthCalls[1].files, 0u);
}

TEST_F(EngineTest, RecoveryOfJournalsThatCannotBeTrusted) {
  // Lies inside this root's backups, so in the case using it the release name is the only ground
  // for refusing the journal.
  const std::string backups = Join(root, "backups", "20261223-000000");
  struct Case {
    const char* name;
    std::string journal;
  } cases[] = {
      {"not valid JSON", "{\"stamp\": \"20261223-0"},
      {"a release name leading out of releases",
       DumpIndented(Json{{"stamp", "s"}, {"mode", "new"}, {"newRelease", ".."}, {"backupDir", backups}})},
      {"a backup folder outside the root",
       DumpIndented(Json{{"stamp", "s"}, {"mode", "new"}, {"newRelease", "x"}, {"backupDir", tmp / "elsewhere"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    installed(v1);
    const Previous before = previousOf(layout);
    WriteFile(layout.JournalFile(), c.journal);
    // A run that stops in step 1 (no space) after looking at the journal.
    plat.freeBytes = uint64_t(1000);
    auto r = install(v1);
    EXPECT_FALSE(r.RolledBack);
    EXPECT_FALSE(FileExists(layout.JournalFile())) << "deleted";
    EXPECT_FALSE(logHasPrefix("RECOVERY"));
    EXPECT_FALSE(logHasPrefix("ROLLBACK"));
    // The two well-formed journals name no previous version. Acting on either would take the
    // branch that undoes a new installation, deleting current.json and the launcher folder, and
    // this comparison would show it.
    expectSame(previousOf(layout), before);
    EXPECT_TRUE(Exists(layout.Release(v1.buildId())));
    EXPECT_EQ(r.Mode, "repair");
  }
}

TEST_F(EngineTest, CheckOnlyRunLeavesAnInterruptedRunToANormalOne) {
  installed(v1);
  auto cut =
      install(v2, [](engine::Options& o) { o.AfterSwitch = [] { return Fail(engine::ErrSimulatedPowerCut()); }; });
  ASSERT_EQ(ReadCurrent(root)->Release, v2.buildId());
  const Tree interrupted = Snapshot(root, {"data"});
  // Data is compared apart from the rest of the root so that only the logs are left out; the check
  // run may still write its log.
  const Tree data = Snapshot(layout.Data(), {"logs"});
  plat.forget();

  auto r = install(v2, [](engine::Options& o) { o.Check = true; });
  EXPECT_FALSE(r.OK) << "the computer is not fit to be reported on until the run is finished";
  EXPECT_EQ(r.Plain,
            "Check only. Nothing was changed. An earlier run of the installer was interrupted and has not been "
            "finished. Run the installer again without the check option to put things back.");
  EXPECT_TRUE(SameTree(interrupted, Snapshot(root, {"data"})));
  EXPECT_TRUE(SameTree(data, Snapshot(layout.Data(), {"logs"}))) << "the journal and the stop request untouched";
  for (const char* op : {"StopEverything", "StartService", "RestoreShortcuts", "IsLocked"})
    EXPECT_EQ(plat.count(op), 0) << op;
  EXPECT_FALSE(logHasPrefix("RECOVERY"));

  // The normal run does what the check said it would.
  auto done = install(v2);
  EXPECT_TRUE(done.OK) << done.Plain;
  EXPECT_TRUE(
      logHas("RECOVERY: a previous upgrade was interrupted (" + Base(cut.BackupDir) + "). Rolling back first."));
}

TEST_F(EngineTest, JournalLeftByAnIncompleteRecoveryIsRolledBackAgainOnFailure) {
  struct Case {
    const char* name;
    // Start 1 belongs to the recovery and start 2 to the rollback after the run's own failure.
    // With 1 the second attempt succeeds and removes the journal; with 0 both fail and it stays.
    int failingStart;  // which StartService call fails; 0: every one
  } cases[] = {{"the second rollback succeeds", 1}, {"the second rollback fails too", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    installed(v1);
    const Previous before = previousOf(layout);
    auto cut =
        install(v2, [](engine::Options& o) { o.AfterSwitch = [] { return Fail(engine::ErrSimulatedPowerCut()); }; });
    // The recovery cannot restart the previous version, so its journal stays; then the run
    // itself fails in step 1, before it has a journal of its own.
    plat.failures["StartService"] = {Error::New("busy"), c.failingStart};
    plat.freeBytes = uint64_t(1000);
    plat.forget();
    auto r = install(v2);
    EXPECT_FALSE(r.OK);
    // True although this run changed nothing itself: the journal kept by the failed recovery is
    // rolled back once more. After a successful recovery, as in the migration test, the same lack
    // of space gives false.
    EXPECT_TRUE(r.RolledBack);
    EXPECT_TRUE(r.BackupDir.empty()) << "this run made no backup of its own";
    const std::string sentence =
        "There is not enough free space on this computer to install safely. The installer first makes a backup of "
        "your till's data and settings, which needs about 1 MB. Please free up some space (about 601 MB in all) and "
        "try again.";
    EXPECT_EQ(plat.count("StartService"), 2);
    // Holds in both cases, because the files are put back before the restart is tried, so a
    // failing start does not undo them.
    expectSame(previousOf(layout), before);
    EXPECT_EQ(r.Restored, c.failingStart == 1);
    if (c.failingStart == 1) {
      EXPECT_EQ(r.Plain, sentence + kRestored);
      EXPECT_FALSE(FileExists(layout.JournalFile()));
    } else {
      // The backup named is the interrupted run's, taken from the journal still in force, since
      // this run has none of its own to point to.
      EXPECT_EQ(r.Plain, sentence + " The installer could not fully put things back. Your backup is safe at " +
                             cut.BackupDir + ". Please ask Brightledge for help.");
      EXPECT_TRUE(FileExists(layout.JournalFile()));
    }
  }
}

}  // namespace
}  // namespace bl::testing
