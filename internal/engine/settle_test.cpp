// Steps 6 to 9: the settings candidates, the default printer settings, state.json, the
// launcher, the switch, opening the till, pruning, and the failures of these steps.
#include "internal/core/records.h"
#include "internal/engine/testing/testkit.h"

namespace bl::testing {
namespace {

const TestPayload v1;  // 0.8.2-b2026122002
const TestPayload v2("0.9.0", 2027010101);
const TestPayload v3("0.9.1", 2027020101);

// Must equal the sentence that settle passes to warn, character for character, because the cases
// look it up as a whole event. A change to the wording there has to be made here too.
constexpr const char* kSampleWarning =
    "No venue settings were found, so the till starts in sample mode. Ask Brightledge for your venue settings file.";

// Each case runs a whole Install and then compares data/, the copies in the release folder and
// state.json. A setting is taken from the first source that applies: the file already in data/,
// the older till's file, the file beside the installer (new installations only), then the
// release's default if it has one.
TEST_F(EngineTest, SettingsCandidatesPerMode) {
  const std::string beside = tmp / "usb-stick";
  WriteFile(Join(beside, "venue-config.js"), "venue config beside the installer");
  WriteFile(Join(beside, "bridge.config.json"), "{\"port\": 8787, \"beside\": true}");
  WriteFile(Join(beside, "dojo.config.json"), "{\"useMock\": false}");
  const std::string older = tmp / "older/brightledge-epos-till";
  WriteFile(Join(older, "index.html"), "older");
  WriteFile(Join(older, "bridge", "print-bridge.mjs"), "older bridge");
  WriteFile(Join(older, "config.js"), "older config");
  WriteFile(Join(older, "bridge", "dojo.config.json"), "older dojo");
  const std::string olderProfile = tmp / "older/BrightledgeTill";
  ASSERT_TRUE(MkdirAll(olderProfile));
  // The bridge settings path is left empty on purpose. takeCandidate refuses an empty path, so the
  // older-folder case takes config.js and dojo.config.json from the older till but still ends up
  // with the default bridge settings.
  const LegacyInstall legacy{older, Join(older, "config.js"), "", Join(older, "bridge", "dojo.config.json"),
                             olderProfile};
  const std::string sample = v1.files[4].content;  // config.example.js
  // What writeDefaultBridgeConfig makes of the example file: "_examples" is gone, the keys of
  // every object are in ascending byte order (drawerKick, port, receipt, width, and path before
  // type inside receipt), and a line break ends the text.
  const std::string defaultBridge =
      "{\n  \"drawerKick\": true,\n  \"port\": 8787,\n  \"receipt\": {\n    \"path\": "
      "\"receipts\",\n    \"type\": \"file\"\n  },\n  \"width\": 48\n}\n";
  struct Case {
    const char* name;
    std::function<void(engine::Options&)> setup;
    std::string config, bridge, dojo;  // what data/ holds afterwards; empty dojo: absent
    bool sampleWarning;
  } cases[] = {
      {"new, files beside the installer", [&](engine::Options& o) { o.SourceDir = beside; },
       "venue config beside the installer", "{\"port\": 8787, \"beside\": true}", "{\"useMock\": false}", false},
      {"new, nothing anywhere", [](engine::Options&) {}, sample, defaultBridge, "", true},
      {"upgrade ignores files beside the installer",
       [&](engine::Options& o) {
         // The first installation puts both files into data/, so they are deleted to make the
         // upgrade look for them again. The mode is then no longer New, so SourceDir is not a
         // candidate, and config.js comes from the example in v2, not the one in v1.
         installed(v1);
         ASSERT_TRUE(RemoveFile(rel("data/config.js")));
         ASSERT_TRUE(RemoveFile(rel("data/bridge.config.json")));
         o.FS = &payload(v2);
         o.SourceDir = beside;
       },
       v2.files[4].content, defaultBridge, "", true},
      {"from an older folder",
       [&](engine::Options& o) {
         // Finding an older till makes this run something other than a new installation. If
         // SourceDir still counted, the bridge settings would be the ones from beside the
         // installer instead of the default.
         plat.legacy = legacy;
         o.SourceDir = beside;  // not a new installation: ignored
       },
       "older config", defaultBridge, "older dojo", false},
      {"existing files are kept",
       [&](engine::Options&) {
         // Written before Install runs, so settle finds both targets present and skips them. That
         // also skips the sample-mode warning, which is given only when config.js has to come from
         // the example.
         WriteFile(rel("data/config.js"), "the venue's own");
         WriteFile(rel("data/bridge.config.json"), "{\"venue\": 1}");
       },
       "the venue's own", "{\"venue\": 1}", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one root, platform and UI. Without these resets, settings kept from the case
    // before would count as the venue's own, its older till would still be found, and its warning
    // would still be among the events.
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    ui.events.clear();
    engine::Options o = options(payload(v1));
    // Runs after the options are filled in, because a case changes them, and before Install,
    // because some cases prepare the root or install v1 first.
    c.setup(o);
    auto r = engine::Install({}, o);
    ASSERT_TRUE(r.OK) << r.Plain;
    EXPECT_EQ(ReadFile(rel("data/config.js")), c.config);
    EXPECT_EQ(ReadFile(rel("data/bridge.config.json")), c.bridge);
    // dojo.config.json is the one setting without a default: when no candidate is found, settle
    // leaves it absent and gives no warning.
    EXPECT_EQ(FileExists(rel("data/dojo.config.json")), !c.dojo.empty());
    if (!c.dojo.empty()) {
      EXPECT_EQ(ReadFile(rel("data/dojo.config.json")), c.dojo);
    }
    EXPECT_EQ(ui.has(std::string("WARN ") + kSampleWarning), c.sampleWarning);
    // Placed into the release folder as well.
    const std::string dir = layout.Release(ReadCurrent(root)->Release);
    // settle ends with SyncOverlay, so the release folder must hold the same bytes as data/.
    // config.js goes to the top of the release and the two JSON files into its bridge folder.
    EXPECT_EQ(ReadFile(Join(dir, "config.js")), c.config);
    EXPECT_EQ(ReadFile(Join(dir, "bridge", "bridge.config.json")), c.bridge);
    EXPECT_EQ(FileExists(Join(dir, "bridge", "dojo.config.json")), !c.dojo.empty());
    StateRead st = ReadState(root);
    EXPECT_EQ(st.state.FromLegacy, plat.legacy.has_value());
    // An older till's browser profile stays where it is and is recorded by its path; otherwise the
    // profile lies inside data/. settle creates the folder if needed, so it must exist in both
    // situations.
    EXPECT_EQ(st.state.ChromeProfile, plat.legacy ? olderProfile : Join(root, "data", "browser-profile"));
    EXPECT_TRUE(IsDir(st.state.ChromeProfile));
  }
}

TEST_F(EngineTest, MigrationFlagSurvivesLaterRuns) {
  // All the file paths are empty, so nothing is carried over. The flag depends only on an older
  // till having been found, not on what it contained.
  plat.legacy = LegacyInstall{tmp / "older", "", "", "", ""};
  WriteFile(tmp / "older/index.html", "older");
  ASSERT_TRUE(install(v1).OK);
  EXPECT_TRUE(ReadState(root).state.FromLegacy);
  plat.legacy.reset();  // an upgrade does not look for the older till
  ASSERT_TRUE(install(v2).OK);
  // This run found no older till, so the flag can only come from the state.json of the run before,
  // which settle reads before it writes the new one.
  EXPECT_TRUE(ReadState(root).state.FromLegacy);
  EXPECT_EQ(ReadFile(layout.StateFile()).find("migratedFromOlderFolder") != std::string::npos, true);
}

TEST_F(EngineTest, SwitchRecordsThePreviousRelease) {
  installed(v1);
  ASSERT_TRUE(install(v2).OK);
  Current cur = *ReadCurrent(root);
  EXPECT_EQ(cur.Release, v2.buildId());
  EXPECT_EQ(cur.Previous, v1.buildId());
  EXPECT_EQ(cur.AppVersion, "0.9.0");
  EXPECT_EQ(cur.BuildSeq, 2027010101);
  EXPECT_FALSE(cur.InstalledAt.empty());
  EXPECT_EQ(ReadFile(rel("bin/brightledge-epos.exe")), v2.launcher);
  // The launcher is written under the .new name, checked against its digest and then renamed over
  // the old one, so a successful switch leaves no temporary copy.
  EXPECT_FALSE(FileExists(rel("bin/brightledge-epos.exe.new")));

  // A repair that reuses its folder keeps the previous release it had.
  ASSERT_TRUE(install(v2).OK);
  // Here the installed release equals the new one, so switchOver takes over the recorded previous
  // release. Otherwise v2 would name itself as its predecessor, and prune, which keeps only those
  // two names, would delete v1.
  cur = *ReadCurrent(root);
  EXPECT_EQ(cur.Release, v2.buildId());
  EXPECT_EQ(cur.Previous, v1.buildId());
  EXPECT_EQ(Names(layout.Releases()), (std::vector<std::string>{v1.buildId(), v2.buildId()}));
}

TEST_F(EngineTest, OpeningTheTill) {
  struct Case {
    const char* name;
    // `opens` says whether OpenTill is called, not whether it succeeds: in the failing case it is
    // true as well, and the outcome shows only as a warning.
    bool noLaunch, browser, opens;
    bool fails;
  } cases[] = {
      {"opened at the end", false, true, true, false},
      {"no-launch", true, true, false, false},
      {"no browser", false, false, false, false},
      {"opening fails: a warning", false, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    if (!c.browser) plat.browser = {"", false};
    if (c.fails) plat.failures["OpenTill"] = {Error::New("the print bridge is not answering")};
    auto r = install(v1, [&](engine::Options& o) { o.NoLaunch = c.noLaunch; });
    // Neither a missing browser nor a window that will not open makes the run fail. By the time
    // finish tries, the journal is gone and the new version stays in force.
    ASSERT_TRUE(r.OK) << r.Plain;
    EXPECT_EQ(plat.count("OpenTill"), c.opens ? 1 : 0);
    const std::string warning =
        "The till window could not be opened automatically. Use the Brightledge EPOS shortcut on the desktop.";
    EXPECT_EQ(std::count(r.Warnings.begin(), r.Warnings.end(), warning), c.fails ? 1 : 0);
    if (c.opens) {
      EXPECT_EQ(plat.calls.back(), "OpenTill") << "the last thing the run does";
    }
  }
}

TEST_F(EngineTest, SuccessSentencePerMode) {
  installed(v1);
  EXPECT_EQ(install(v2).Plain,
            "All done. Brightledge EPOS has been updated and is ready. Your settings, pairing and saved data are "
            "untouched.");
  EXPECT_TRUE(logHasPrefix("SUCCESS upgrade release=0.9.0-b2027010101 backup=" + Join(root, "backups", "")));
  // Installing the release that is already in force is a repair, so the order of these two calls
  // decides which sentence each one returns.
  EXPECT_EQ(install(v2).Plain,
            "All done. Brightledge EPOS was checked and is ready. Your settings and saved data are untouched.");
  EXPECT_TRUE(logHasPrefix("SUCCESS repair release=0.9.0-b2027010101 backup="));
}

TEST_F(EngineTest, PruningKeepsTheNewAndPreviousReleasesAndFiveBackups) {
  installed(v1);
  installed(v2);
  // Leftovers of all kinds in releases, and older backups.
  WriteFile(rel("releases/0.7.0-b2026010101/index.html"), "old");
  WriteFile(rel("releases/" + v3.buildId() + ".staging/index.html"), "stray staging");
  WriteFile(rel("releases/notes.txt"), "a stray file");
  // These descriptions hold no time, so all four count as the oldest and equal times are ordered
  // by name. That makes 20250101 and 20250102 the first to go.
  for (const char* stamp : {"20250101-000000", "20250102-000000", "20250103-000000", "20250104-000000"})
    WriteFile(rel(std::string("backups/") + stamp + "/BACKUP.json"), "{}");
  ASSERT_EQ(Names(layout.Backups()).size(), 6u);
  auto r = install(v3);
  ASSERT_TRUE(r.OK) << r.Plain;
  // Only the new release and the one it replaced are kept. v1 goes although it was the previous
  // release until now, and so do stray folders and files.
  EXPECT_EQ(Names(layout.Releases()), (std::vector<std::string>{v2.buildId(), v3.buildId()}));
  // Seven backups exist when prune runs. This run's own is set aside, which leaves six others and
  // room for four of them, so the two oldest are removed and five remain.
  EXPECT_EQ(Names(layout.Backups()), (std::vector<std::string>{"20250103-000000", "20250104-000000", "20261223-010001",
                                                               "20261223-010002", "20261223-010003"}));
}

TEST_F(EngineTest, ClockSetBackNeverPrunesThisRunsBackup) {
  installed(v1);
  // Backups made before the clock was set back: their names sort after this run's stamps,
  // and they were named in an order unlike the order in which they were made.
  const std::vector<std::pair<std::string, std::string>> earlier = {
      {"20270105-000000", "2026-11-01T10:00:00+01:00"},  // the oldest
      {"20270101-000000", "2026-11-05T10:00:00+01:00"},
      {"20270104-000000", "2026-11-03T10:00:00Z"},
      {"20270102-000000", "2026-11-04T10:00:00-05:00"},
      {"20270103-000000", "2026-11-02T10:00:00Z"},
  };
  for (const auto& [name, created] : earlier)
    WriteFile(rel("backups/" + name + "/BACKUP.json"), "{\"created\": \"" + created + "\", \"files\": {}}");
  WriteFile(rel("backups/20270106-000000/BACKUP.json"), "not a description");  // no time: counts as the oldest
  // Has to be read before the next folder is written: 20261201-000000 would sort ahead of this
  // backup and be taken for it.
  const std::string installedBackup = Names(layout.Backups()).front();  // made by installed(v1)
  WriteFile(rel("backups/20261201-000000/data/orders.json"), "a copy cut off");  // never became a backup

  auto r = install(v2);
  ASSERT_TRUE(r.OK) << r.Plain;
  EXPECT_TRUE(FileExists(Join(r.BackupDir, "BACKUP.json"))) << "the backup the final message names is there";
  // Seven others compete for four places, ordered by recorded moment with the offsets applied.
  // 20270106 (no time), 20270105 (1 November) and 20270103 (2 November) go. Ordered by name, the
  // backup of the first installation would have gone first. The folder without BACKUP.json is
  // removed before any counting.
  EXPECT_EQ(Names(layout.Backups()), (std::vector<std::string>{installedBackup, Base(r.BackupDir), "20270101-000000",
                                                               "20270102-000000", "20270104-000000"}));
}

TEST_F(EngineTest, FailuresOfStepsSixToEight) {
  // The sentence fail adds when an earlier version was put back. It has no hint about the desktop
  // shortcut, so an exact match also shows that the till window was opened again after the
  // rollback.
  const std::string restored =
      " Nothing has been lost: your previous working version has been restored. Your settings and saved data are as "
      "they were.";
  struct Case {
    const char* name;
    std::function<void(engine::Options&, ScriptedTree&)> setup;
    std::string plain;
    const char* tech;
  } cases[] = {
      {"state.json cannot be written",
       [&](engine::Options&, ScriptedTree&) { ASSERT_TRUE(MkdirAll(layout.StateFile() + ".tmp")); },
       "Your settings could not be carried over safely.", ""},
      {"the launcher's copy differs",
       [&](engine::Options&, ScriptedTree& t) { t.replaceFrom("launcher/brightledge-epos.exe", 2, "tampered"); },
       "The start-up program could not be installed.", "(launcher copy does not match)"},
      {"current.json cannot be switched",
       [&](engine::Options&, ScriptedTree&) {
         // The obstacle is placed while step 4 backs up the shortcuts, before step 7 writes
         // current.json. A folder under the temporary file's name makes that write fail.
         plat.onBackupShortcuts = [&](const std::string&) { ASSERT_TRUE(MkdirAll(layout.CurrentFile() + ".tmp")); };
       },
       "The new version could not be switched on.", ""},
      {"shortcuts cannot be made",
       [&](engine::Options&, ScriptedTree&) { plat.failures["SetupShortcuts"] = {Error::New("no desktop")}; },
       "The shortcut and start-up entries could not be created.", "(no desktop)"},
      {"the uninstall entry cannot be written",
       [&](engine::Options&, ScriptedTree&) { plat.failures["WriteUninstallEntry"] = {Error::New("access denied")}; },
       "Brightledge EPOS could not be added to the list of installed programs.", "(access denied)"},
      {"the service cannot be started",
       [&](engine::Options&, ScriptedTree&) {
         plat.failures["StartService"] = {Error::New("no launcher"), 1};
       },
       "The print bridge could not be started.", "(no launcher)"},
      {"the live check fails",
       [&](engine::Options&, ScriptedTree&) {
         plat.health = [](const std::string& release, int) -> Result<void> {
           // Fails for v2 alone, so a check of v1, the version that is put back, would pass.
           if (release == v2.buildId()) return Fail("css/app.css: is not the file that was installed");
           return Ok();
         };
       },
       "The new version started but did not pass its live check.", "(css/app.css: is not the file that was installed)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    // Installed before the case's setup, so that the planted failure meets only the upgrade and
    // the rollback has a version to return to.
    installed(v1);
    // data and backups are left out of the comparison: a failed run keeps the backup it made.
    const Tree before = Snapshot(root, {"data", "backups"});
    ScriptedTree tree(payload(v2));
    engine::Options o = options(tree);
    c.setup(o, tree);
    auto r = engine::Install({}, o);
    EXPECT_FALSE(r.OK);
    EXPECT_TRUE(r.RolledBack);
    EXPECT_EQ(r.Plain, c.plain + restored);
    // The log holds the plain sentence followed by the technical error in brackets. The opening
    // bracket is added here for every case, so the one in `tech` is cut off; an empty `tech`
    // leaves the rest of the line unchecked.
    EXPECT_TRUE(logHasPrefix("ERROR " + c.plain + " (" + (*c.tech ? std::string(c.tech).substr(1) : "")));
    // Nothing of the run stays, a launcher copy that did not match included; a current.json
    // that the switch could not replace was never written again (the obstacle is the test's).
    Tree after = Snapshot(root, {"data", "backups"});
    after.erase("current.json.tmp/");
    EXPECT_TRUE(SameTree(before, after));
    // A journal still on disk would make the next run roll this one back again before its first
    // step.
    EXPECT_FALSE(FileExists(layout.JournalFile()));
    ASSERT_TRUE(plat.entry);
    EXPECT_EQ(plat.entry->version, "0.8.2") << "the previous version's uninstall entry";
  }
}

}  // namespace
}  // namespace bl::testing
