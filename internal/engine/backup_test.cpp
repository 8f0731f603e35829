// Steps 2 to 4: the journal, the release folder choice, stopping the supervisor and the
// till, and the backup with BACKUP.json.
#include <regex>

#include "internal/base/sha256.h"
#include "internal/core/records.h"
#include "internal/engine/journal.h"
#include "internal/engine/testing/testkit.h"

namespace bl::testing {
namespace {

// Runs whole installs through the fixture against a fake platform, then checks the result, the log
// and the files on disk. A test puts a first version in place with installed, bends plat or a
// file, and calls install. The journal is gone after a successful run, so tests read it inside
// plat.onStopEverything, which fires after step 2 has written it and before step 4 copies
// anything. A rollback stops things too and fires the hook again, so some hooks act on the first
// call alone. Table tests clear root and plat before each case.
const TestPayload v1;  // 0.8.2-b2026122002
const TestPayload v2("0.9.0", 2027010101);

// The backup folders under backups/ that hold no BACKUP.json.
std::vector<std::string> incompleteBackups(const Layout& l) {
  std::vector<std::string> out;
  // run::backup writes BACKUP.json last, so a folder without it belongs to a backup that stopped
  // part way.
  for (const auto& n : Names(l.Backups()))
    if (!FileExists(Join(l.Backups(), n, "BACKUP.json"))) out.push_back(n);
  return out;
}

TEST_F(EngineTest, JournalRecordsTheRunBeforeAnythingChanges) {
  installed(v1);
  WriteFile(rel("data/notes.txt"), "venue notes");
  // Read before the run, because the upgrade replaces current.json; the journal has to carry the
  // old record.
  const std::string prevText = ReadFile(layout.CurrentFile());
  std::string journalText;
  bool backupFolderEmpty = false;
  // This is the one moment when the backup folder exists but is still empty: prepare has made it,
  // and backup has not yet filled it.
  plat.onStopEverything = [&](const Layout& l) {
    journalText = ReadFile(l.JournalFile());
    const std::string dir = Join(root, "backups", "20261223-010002");
    backupFolderEmpty = IsDir(dir) && Names(dir).empty();
  };
  auto r = install(v2);
  ASSERT_TRUE(r.OK) << r.Plain;
  EXPECT_TRUE(backupFolderEmpty);
  auto j = DecodeJournal(journalText);
  ASSERT_TRUE(j) << journalText;
  EXPECT_EQ(j->Stamp, "20261223-010002");
  EXPECT_EQ(j->Mode, "upgrade");
  EXPECT_EQ(j->NewRelease, v2.buildId());
  EXPECT_EQ(j->BackupDir, Join(root, "backups", "20261223-010002"));
  EXPECT_EQ(j->BackupDir, r.BackupDir);
  ASSERT_TRUE(j->Prev);
  // Encoding Prev again and comparing the text covers all the fields that current.json holds, and
  // their layout, at once.
  EXPECT_EQ(DumpIndented(CurrentJson(*j->Prev)), prevText);
  EXPECT_TRUE(j->LegacyDir.empty());
  EXPECT_TRUE(j->RootExisted);
  EXPECT_EQ(j->Profile, Join(root, "data", "browser-profile"));
  EXPECT_EQ(j->Port, 8787);
  // DataBefore lists the top-level names of data/ as they were, including browser-profile, logs
  // and run, which the backup itself leaves out.
  EXPECT_EQ(j->DataBefore, (std::vector<std::string>{"bridge.config.json", "browser-profile", "config.js", "logs",
                                                     "notes.txt", "run", "state.json"}));
  EXPECT_EQ(journalText.find('\n') != std::string::npos && journalText.back() == '}', true) << "indented, no final LF";
  EXPECT_FALSE(FileExists(layout.JournalFile())) << "removed in step 9";
}

TEST_F(EngineTest, RootExistedIsFalseForAFreshRoot) {
  std::string journalText;
  plat.onStopEverything = [&](const Layout& l) { journalText = ReadFile(l.JournalFile()); };
  ASSERT_TRUE(install(v1).OK);
  auto j = DecodeJournal(journalText);
  ASSERT_TRUE(j);
  // prepare looks only for the releases folder and current.json, so a root that so far holds just
  // data/logs counts as new.
  EXPECT_FALSE(j->RootExisted);
  EXPECT_FALSE(j->Prev);
  // prepare lists data/ before it makes data/run, so run is missing here; listing afterwards would
  // record the installer's own folder as one that was there before.
  EXPECT_EQ(j->DataBefore, std::vector<std::string>{"logs"});
}

TEST_F(EngineTest, TwoRunsInOneSecondGetTheirOwnBackupFolders) {
  // The real clock: the second run's stamp is taken again once the second is over.
  auto real = [](engine::Options& o) {
    // With no probe set, takeStamp falls back to LocalRunStamp and so to the computer's clock.
    o.probes.runStamp = nullptr;
    // The default pause is put back because the polls must last until the clock reaches the next
    // second; with too short a pause they could run out while the stamp is still the same.
    o.timing.stampPollEvery = engine::Timing{}.stampPollEvery;
  };
  auto a = install(v1, real);
  auto b = install(v1, real);
  ASSERT_TRUE(a.OK && b.OK) << a.Plain << b.Plain;
  EXPECT_NE(a.BackupDir, b.BackupDir);
  // The second stamp is a fresh one in the usual form, not the first with something added to make
  // it unique.
  EXPECT_TRUE(std::regex_match(Base(b.BackupDir), std::regex(R"(\d{8}-\d{6})"))) << b.BackupDir;
}

TEST_F(EngineTest, StoppingTheSupervisor) {
  using S = FakePlatform::Supervisor;
  struct Case {
    const char* name;
    S supervisor;
    // How many port tests find it busy; -1 keeps it busy for good. A stop tests the port at most
    // twenty times, so 19 is the limit that still passes: the twentieth test finds it free.
    int portBusy;
    bool requestSeen;  // the stop request was on disk when the platform's stop ran
    // In the order they are ended: 4242, the bridge named in the status file, comes before 4343,
    // its supervisor.
    std::vector<int> killed;
    int lockTests;
    const char* failure;  // empty: the run goes on
  } cases[] = {
      {"no supervisor", S::None, 0, false, {}, 1, ""},
      {"obeys the request", S::Obeys, 0, true, {}, 4, ""},
      {"ignores it until killed", S::Ignores, 0, true, {4242, 4343}, 42, ""},
      {"survives being killed",
       S::Stuck,
       0,
       true,
       {4242, 4343, 4242, 4343 /* the rollback's stop */},
       42,
       "The till or print bridge could not be closed. Please close Brightledge EPOS and try again."},
      {"port taken by someone else",
       S::None,
       -1,
       false,
       {},
       1,
       "Something else on this computer is using the till's connection (number 8787). Please restart the computer "
       "and try again."},
      {"port freed while waiting", S::None, 19, false, {}, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    installed(v1);
    // The status file names the same two processes in every case. Where no supervisor holds the
    // lock, nothing may be killed on the strength of these numbers alone.
    WriteFile(layout.StatusFile(), R"({"release":"x","supervisorPid":4343,"bridgePid":4242,"port":8787})");
    plat.supervisor = c.supervisor;
    plat.supervisorPid = 4343;
    plat.portBusyPolls = c.portBusy;
    bool seen = false;
    plat.onStopEverything = [&](const Layout& l) {
      // Only the first stop counts. In the failing cases the rollback stops things again, and its
      // call would overwrite what step 3 saw.
      if (plat.count("StopEverything") == 1) seen = FileExists(l.StopFile());
    };
    auto r = install(v2);
    EXPECT_EQ(seen, c.requestSeen);
    EXPECT_EQ(plat.killed, c.killed);
    int lockTests = 0;  // those of step 3, before the first StopEverything
    for (const auto& call : plat.calls) {
      // Calls are recorded in order, so breaking here leaves out the lock tests made later in the
      // run, such as those of a rollback's stop.
      if (call.rfind("StopEverything", 0) == 0) break;
      lockTests += call == "IsLocked";
    }
    EXPECT_EQ(lockTests, c.lockTests);
    EXPECT_FALSE(FileExists(layout.StopFile())) << "removed when stopping ends";
    // An empty failure text starts with its terminating zero, so this picks the cases in which the
    // run has to succeed.
    if (!*c.failure) {
      EXPECT_TRUE(r.OK) << r.Plain;
      continue;
    }
    EXPECT_FALSE(r.OK);
    EXPECT_TRUE(r.RolledBack) << "the journal exists in step 3";
    // The message is the failed step's own sentence followed by the rollback's, so the user reads
    // both the cause and the outcome.
    EXPECT_EQ(r.Plain, std::string(c.failure) +
                           " Nothing has been lost: your previous working version has been restored. Your settings and "
                           "saved data are as they were.")
        << r.Plain;
    EXPECT_EQ(ReadCurrent(root)->Release, v1.buildId());
  }
}

TEST_F(EngineTest, PortIsTestedTwentyTimesAtMost) {
  installed(v1);
  plat.portBusyPolls = -1;
  auto r = install(v2);
  EXPECT_FALSE(r.OK);
  // The log line adds the inner error, "port busy", in brackets after the plain message.
  EXPECT_TRUE(
      logHas("ERROR Something else on this computer is using the till's connection (number 8787). Please "
             "restart the computer and try again. (port busy)"));
  // Step 3's stop, then the rollback's: twenty tests each.
  EXPECT_EQ(plat.count("PortFree"), 40);
}

TEST_F(EngineTest, BackupHoldsEveryListedPart) {
  installed(v1);
  const std::string profile = Join(root, "data", "browser-profile");
  WriteFile(rel("data/notes.txt"), "venue notes");
  // skippedDataFolder compares the whole path relative to data/. Here that is "sub/logs", not
  // "logs", so the folder is walked like any other.
  WriteFile(rel("data/sub/logs/kept.txt"), "a logs folder deeper down is venue data");
  WriteFile(rel("data/logs/other.log"), "not backed up");
  WriteFile(rel("data/run/status.json"), "{}");
  WriteFile(Join(profile, "Default", "IndexedDB", "till.db"), "orders");
  WriteFile(Join(profile, "Default", "Local Storage", "leveldb", "000003.log"), "local");
  // Default/Cache is not among kProfileParts, so it must not turn up in the list below.
  WriteFile(Join(profile, "Default", "Cache", "big"), "cache is not kept");
  const std::string prevCurrent = ReadFile(layout.CurrentFile());
  // Taken before the run, because the new version's uninstall entry takes the place of this one.
  const auto entryBefore = plat.entry;
  auto r = install(v2);
  ASSERT_TRUE(r.OK) << r.Plain;

  Tree b = Snapshot(r.BackupDir);
  std::vector<std::string> files;
  // Folder keys in a snapshot end in a slash; dropping them leaves the files.
  for (const auto& [k, v] : b)
    if (k.back() != '/') files.push_back(k);
  EXPECT_EQ(files, (std::vector<std::string>{
                       "BACKUP.json",
                       "bin/brightledge-epos.exe",
                       "browser/Default/IndexedDB/till.db",
                       "browser/Default/Local Storage/leveldb/000003.log",
                       "current.json",
                       "data/bridge.config.json",
                       "data/config.js",
                       "data/notes.txt",
                       "data/state.json",
                       "data/sub/logs/kept.txt",
                       "shortcuts/Brightledge EPOS.lnk",
                       "shortcuts/uninstall-entry",
                   }));

  auto desc = ParseJSON(b["BACKUP.json"]);
  ASSERT_TRUE(desc);
  std::vector<std::string> keys;
  for (auto it = desc->begin(); it != desc->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"created", "files", "mode"}));
  EXPECT_EQ((*desc)["mode"], "upgrade");
  EXPECT_TRUE(std::regex_match((*desc)["created"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")))
      << (*desc)["created"];
  std::vector<std::string> listed;
  for (auto it = (*desc)["files"].begin(); it != (*desc)["files"].end(); ++it) {
    listed.push_back(it.key());
    // Hashes the file found in the backup folder, so the description is checked against the copies
    // themselves and not against their sources.
    EXPECT_EQ(it.value(), SHA256Hex(b[it.key()])) << it.key();
  }
  // Relies on the sorted order above: BACKUP.json comes first and the two shortcuts files last, so
  // 12 files leave 9. The shortcuts have no digests because the platform saves them, not
  // copyChecked or the data walk.
  std::vector<std::string> want(files.begin() + 1, files.end() - 2);  // all but BACKUP.json and the shortcuts
  EXPECT_EQ(listed, want) << "sorted by key";
  EXPECT_EQ(b["BACKUP.json"].back(), '}');
  EXPECT_EQ(b["current.json"], prevCurrent);
  EXPECT_EQ(b["bin/brightledge-epos.exe"], v1.launcher);
  ASSERT_TRUE(entryBefore);
  EXPECT_EQ(b["shortcuts/uninstall-entry"], root + "\n0.8.2\n" + std::to_string(entryBefore->sizeKB))
      << "the previous version's entry";
}

TEST_F(EngineTest, NewInstallationBackupHoldsOnlyShortcutsAndItsDescription) {
  auto r = install(v1);
  ASSERT_TRUE(r.OK) << r.Plain;
  EXPECT_EQ(Snapshot(r.BackupDir).size(), 3u) << "the shortcuts folder, the uninstall entry's save and BACKUP.json";
  EXPECT_EQ(ReadFile(Join(r.BackupDir, "shortcuts", "uninstall-entry")), "none") << "there was no entry yet";
  EXPECT_TRUE(IsDir(Join(r.BackupDir, "shortcuts")));
  auto desc = ParseJSON(ReadFile(Join(r.BackupDir, "BACKUP.json")));
  ASSERT_TRUE(desc);
  // files is written as an empty object rather than left out, so a reader can rely on the key
  // being there.
  EXPECT_TRUE((*desc)["files"].is_object() && (*desc)["files"].empty());
  EXPECT_EQ((*desc)["mode"], "new");
}

TEST_F(EngineTest, OlderTillFolderIsBackedUp) {
  const std::string dir = tmp / "older/brightledge-epos-till";
  WriteFile(Join(dir, "index.html"), "older");
  WriteFile(Join(dir, "bridge", "print-bridge.mjs"), "older bridge");
  plat.legacy = LegacyInstall{dir, "", "", "", ""};
  auto r = install(v1);
  ASSERT_TRUE(r.OK) << r.Plain;
  EXPECT_EQ(r.Mode, "update-from-older-folder");
  auto desc = ParseJSON(ReadFile(Join(r.BackupDir, "BACKUP.json")));
  ASSERT_TRUE(desc);
  // Two files, with the bridge subfolder not counted; their keys are the path inside the old
  // folder after the prefix "older-till-folder/".
  EXPECT_EQ((*desc)["files"].size(), 2u);
  EXPECT_EQ((*desc)["files"]["older-till-folder/bridge/print-bridge.mjs"], SHA256Hex("older bridge"));
  EXPECT_EQ(ReadFile(Join(r.BackupDir, "older-till-folder", "index.html")), "older");
}

TEST_F(EngineTest, BrowserProfilePartsThatCannotBeSavedAreWarnedAbout) {
  installed(v1);
  const std::string profile = Join(root, "data", "browser-profile");
  WriteFile(Join(profile, "Default", "IndexedDB", "till.db"), "orders");
  WriteFile(Join(profile, "Default", "Session Storage", "s"), "session");
  // A file standing where the copy of one part must go makes that part fail.
  plat.onStopEverything = [&](const Layout&) {
    // The file has to appear after prepare has made the backup folder and before backup reaches
    // the browser parts; the first stop falls between the two.
    if (plat.count("StopEverything") == 1)
      WriteFile(Join(root, "backups", "20261223-010002", "browser", "Default", "IndexedDB"), "in the way");
  };
  auto r = install(v2);
  ASSERT_TRUE(r.OK) << r.Plain;
  EXPECT_EQ(r.Warnings,
            std::vector<std::string>{"Part of the saved browser data could not be backed up: Default/IndexedDB"});
  auto desc = ParseJSON(ReadFile(Join(r.BackupDir, "BACKUP.json")));
  ASSERT_TRUE(desc);
  EXPECT_TRUE((*desc)["files"].contains("browser/Default/Session Storage/s"));
  // A part's digests are gathered apart and merged only once the whole part is copied and checked,
  // so a failed part leaves no entries in the description.
  EXPECT_FALSE((*desc)["files"].contains("browser/Default/IndexedDB/till.db"));
}

// The release's own folder is reused only when it is the installed release and matches the payload
// file by file. Otherwise the run unpacks into a new folder whose name ends in "-r" and the stamp,
// such as "-r20261223-010002".
TEST_F(EngineTest, ReleaseFolderChoice) {
  struct Case {
    const char* name;
    const TestPayload& first;  // installed before
    std::function<void()> spoil;
    bool reused;
    bool damagedKept;  // the existing folder of the id stays after the run
  } cases[] = {
      {"intact installed copy", v2, [] {}, true, false},
      {"installed copy with a damaged file", v2,
       [&] { WriteFile(rel("releases/" + v2.buildId() + "/js/app.js"), "damaged"); }, false, true},
      {"installed copy with a missing file", v2, [&] { ASSERT_TRUE(RemoveFile(rel("releases/" + v2.buildId() + "/index.html"))); },
       false, true},
      {"same id, not the installed release", v1,
       [&] { WriteFile(rel("releases/" + v2.buildId() + "/index.html"), "stray"); }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    installed(c.first);
    c.spoil();
    // Taken after spoil, so the later comparison shows that the damage itself was left as it was,
    // neither repaired nor removed.
    const Tree existing = Snapshot(rel("releases/" + v2.buildId()));
    std::string journalText;
    plat.onStopEverything = [&](const Layout& l) {
      if (journalText.empty()) journalText = ReadFile(l.JournalFile());
    };
    const FileTree& fs = payload(v2);
    ScriptedTree counted(fs);
    engine::Options o = options(counted);
    int opensBeforeUnpack = -1;
    struct UnpackWatch : engine::UI {
      std::function<void(int)> onStep;
      void Step(int n, int, const std::string&) override { onStep(n); }
      void Detail(const std::string&) override {}
      void Warn(const std::string&) override {}
    } watch;
    watch.onStep = [&](int n) {
      // Step 5 is announced before unpacking begins, so opens made by the earlier payload checks
      // can be subtracted from the total.
      if (n == 5) opensBeforeUnpack = counted.totalOpens();
    };
    o.UI = &watch;
    auto r = engine::Install({}, o);
    ASSERT_TRUE(r.OK) << r.Plain;
    auto j = DecodeJournal(journalText);
    ASSERT_TRUE(j) << journalText;
    const std::string suffixed = v2.buildId() + "-r" + j->Stamp;
    EXPECT_EQ(j->NewRelease, c.reused ? v2.buildId() : suffixed);
    EXPECT_EQ(ReadCurrent(root)->Release, j->NewRelease);
    EXPECT_EQ(logHas("     The installed copy is intact."), c.reused);
    int unpackOpens = counted.totalOpens() - opensBeforeUnpack;
    // The compressed runtime is written from the copy that the payload check made of it.
    EXPECT_EQ(unpackOpens, c.reused ? 1 : 11)
        << "the launcher only, or every uncompressed file of this machine and the launcher";
    if (c.reused) {
      EXPECT_EQ(r.Plain,
                "All done. Brightledge EPOS was checked and is ready. Your settings and saved data are untouched.");
    }
    if (c.damagedKept) {
      EXPECT_TRUE(SameTree(existing, Snapshot(rel("releases/" + v2.buildId())))) << "never overwritten";
      // The damaged folder was the installed release, so it becomes Previous although its id is
      // the same as the new one's; only the suffix tells the two apart.
      EXPECT_EQ(ReadCurrent(root)->Previous, v2.buildId());
    }
  }
}

// The journal divides these cases. A failure before it is written ends the run with nothing to
// undo; a later one goes through a rollback, even though step 4 has only made copies.
TEST_F(EngineTest, FailuresOfStepsTwoToFour) {
  const std::string restored =
      " Nothing has been lost: your previous working version has been restored. Your settings and saved data are as "
      "they were.";
  const std::string unchanged = " Nothing on this computer was changed.";
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string plain;
    bool rolledBack;
  } cases[] = {
      {"data/run cannot be made",
       [&] {
         ASSERT_TRUE(RemoveAll(layout.Run()));
         WriteFile(layout.Run(), "a file");
       },
       "The installer could not prepare its working folder." + unchanged, false},
      {"the backup folder cannot be made",
       [&] {
         // A plain file in place of the backups folder makes creating the stamped folder below it
         // fail.
         ASSERT_TRUE(RemoveAll(layout.Backups()));
         WriteFile(layout.Backups(), "a file");
       },
       "The installer could not create a backup folder." + unchanged, false},
      {"the journal cannot be written", [&] { ASSERT_TRUE(MkdirAll(Join(layout.JournalFile(), "x"))); },
       "The installer could not record what it is about to do." + unchanged, false},
      {"the shortcuts cannot be saved", [&] { plat.failures["BackupShortcuts"] = {Error::New("denied")}; },
       "The backup could not be completed, so nothing was changed." + restored, true},
      {"the uninstall entry cannot be saved", [&] { plat.failures["BackupUninstallEntry"] = {Error::New("denied")}; },
       "The backup could not be completed, so nothing was changed." + restored, true},
      {"a copy of the launcher cannot be made",
       [&] {
         // The journal tells the hook which backup folder this run uses. A file named bin there
         // blocks the launcher's copy, and acting on the first stop alone keeps the rollback from
         // meeting a new one.
         plat.onStopEverything = [&](const Layout& l) {
           if (plat.count("StopEverything") == 1)
             WriteFile(Join(DecodeJournal(ReadFile(l.JournalFile()))->BackupDir, "bin"), "in the way");
         };
       },
       "The backup could not be completed, so nothing was changed." + restored, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    installed(v1);
    // data and backups are left out because a failed run may still write there, for example its
    // log; the rest of the root has to come back exactly.
    const Tree before = Snapshot(root, {"data", "backups"});
    c.setup();
    auto r = install(v2);
    EXPECT_FALSE(r.OK);
    EXPECT_EQ(r.Plain, c.plain);
    EXPECT_EQ(r.RolledBack, c.rolledBack);
    EXPECT_EQ(logHasPrefix("ROLLBACK begins"), c.rolledBack);
    EXPECT_TRUE(SameTree(before, Snapshot(root, {"data", "backups"})));
    EXPECT_FALSE(FileExists(Join(layout.Release(v2.buildId()), "index.html")));
    EXPECT_EQ(incompleteBackups(layout), std::vector<std::string>{}) << "no backup folder is left half made";
  }
}

TEST_F(EngineTest, IncompleteBackupsAreNeverLeftBehind) {
  // A failed backup: its copies were made, then the shortcuts could not be saved.
  installed(v1);
  // Venue data is copied before the shortcuts are saved, so when that save fails the backup
  // already holds a sizeable copy to clear away.
  WriteFile(rel("data/orders/today.json"), std::string(100000, 'o'));
  plat.failures["BackupShortcuts"] = {Error::New("denied")};
  auto failed = install(v2);
  EXPECT_TRUE(failed.Restored) << failed.Plain;
  EXPECT_FALSE(Exists(failed.BackupDir));
  EXPECT_EQ(incompleteBackups(layout), std::vector<std::string>{});

  // The same failure with a rollback that cannot finish: the copies go at once, the saved
  // shortcuts stay for the next try, and that try removes the rest.
  plat.forget();
  plat.failures["StartService"] = {Error::New("busy"), 1};
  auto stuck = install(v2);
  EXPECT_TRUE(stuck.RolledBack);
  EXPECT_FALSE(stuck.Restored);
  // backup makes the shortcuts folder before it asks the platform to save anything into it, so the
  // folder is there even though the save failed.
  EXPECT_EQ(Names(stuck.BackupDir), std::vector<std::string>{"shortcuts"});
  plat.failures.clear();
  ASSERT_TRUE(RemoveFile(layout.InstallLog()));  // the log of the next run alone
  auto next = install(v2);
  EXPECT_TRUE(next.OK) << next.Plain;
  // The next run first finishes the rollback left pending, then installs. The log was removed
  // because the first failed run also completed a rollback, and its line would match here.
  EXPECT_TRUE(logHas("ROLLBACK complete"));
  EXPECT_FALSE(Exists(stuck.BackupDir));
  EXPECT_EQ(incompleteBackups(layout), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(rel("data/orders/today.json")), std::string(100000, 'o'));

  // A journal that could not be written leaves no empty backup folder either.
  ASSERT_TRUE(MkdirAll(Join(layout.JournalFile(), "x")));
  auto unrecorded = install(v2);
  EXPECT_FALSE(unrecorded.RolledBack);
  // prepare puts the folder's path in the result before making it, so the path can be checked even
  // though the folder was removed again when the journal could not be written.
  EXPECT_FALSE(Exists(unrecorded.BackupDir));
  EXPECT_EQ(incompleteBackups(layout), std::vector<std::string>{});
}

TEST_F(EngineTest, HalfWrittenLauncherCopyIsNeitherBackedUpNorKept) {
  struct Case {
    const char* name;
    bool liveCheckFails;
  } cases[] = {{"the run succeeds", false}, {"the run is rolled back", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    installed(v1);
    const std::string stale = layout.LauncherPath(plat.launcherExe) + ".new";
    WriteFile(stale, "half a launcher from a run that was cut off");
    if (c.liveCheckFails)
      plat.health = [](const std::string& release, int) -> Result<void> {
        // Only the new release fails its check, so the restored v1 can pass and the rollback can
        // finish.
        if (release == v2.buildId()) return Fail("the print bridge did not start");
        return Ok();
      };
    auto r = install(v2);
    EXPECT_EQ(r.OK, !c.liveCheckFails) << r.Plain;
    EXPECT_EQ(r.Restored, c.liveCheckFails);
    EXPECT_FALSE(FileExists(stale));
    // makeBackup removes the half-written copy before it copies bin, so the launcher stands alone.
    // The folder outlives the rollback here because this backup was completed.
    EXPECT_EQ(Names(Join(r.BackupDir, "bin")), std::vector<std::string>{plat.launcherExe});
    EXPECT_EQ(ReadFile(layout.LauncherPath(plat.launcherExe)), c.liveCheckFails ? v1.launcher : v2.launcher);
  }
}

}  // namespace
}  // namespace bl::testing
