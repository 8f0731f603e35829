// Step 1: the mode decision and the check-only run, the downgrade guard, the free-space
// edge, the payload self-check, the browser, the port and the browser profile.
#include "internal/core/records.h"
#include "internal/engine/journal.h"
#include "internal/engine/testing/testkit.h"

namespace bl::testing {
namespace {

const TestPayload v1;  // 0.8.2-b2026122002
// Its build number is higher than that of v1, so going from v1 to v2 is an upgrade that the
// downgrade guard lets through.
const TestPayload v2("0.9.0", 2027010101);

// The sentence of step 1 with the closing sentence that a run adds when it fails before changing
// anything.
constexpr const char* kPayloadDamaged =
    "This installer file looks damaged, so it was not used. Please copy it again from the original and try again. "
    "Nothing on this computer was changed.";

// A hand-made older till folder as FindLegacy reports it.
LegacyInstall olderTill(const std::string& dir, bool withProfile = true) {
  WriteFile(Join(dir, "index.html"), "older till");
  WriteFile(Join(dir, "bridge", "print-bridge.mjs"), "older bridge");
  WriteFile(Join(dir, "config.js"), "window.BL_EPOS_CONFIG = {venue: 'older'};");
  WriteFile(Join(dir, "bridge", "bridge.config.json"), "{\"port\": 8787, \"older\": true}");
  // The values follow the field order of LegacyInstall. No dojo.config.json is written, so that
  // path stays empty, and Profile is filled in below only when asked for.
  LegacyInstall l{dir, Join(dir, "config.js"), Join(dir, "bridge", "bridge.config.json"), "", ""};
  if (withProfile) {
    // The profile lies beside the till folder, not in it: for older/brightledge-epos-till it is
    // older/BrightledgeTill. Removing "older" therefore clears both.
    l.Profile = Join(dir, "..", "BrightledgeTill");
    WriteFile(Join(l.Profile, "Default", "Preferences"), "{}");
  }
  return l;
}

// Each case makes a check-only run and then a real install from the same starting state, so the
// mode the check announces is held against the mode the install really takes. The cases with an
// unusable current.json must count as nothing installed, not as an error.
TEST_F(EngineTest, ModesAndCheckOnlyRuns) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    const TestPayload& payload;
    const char* mode;
    const char* detail;
  } cases[] = {
      {"nothing installed", [] {}, v1, "new", "This is a new installation."},
      {"older till folder", [&] { plat.legacy = olderTill(tmp / "older/brightledge-epos-till"); }, v1,
       "update-from-older-folder", "Found your existing till. It will be kept safe and its settings carried over."},
      {"another release installed", [&] { installed(v1); }, v2, "upgrade",
       "Found your existing till. It will be updated and its settings kept."},
      {"the same release installed", [&] { installed(v1); }, v1, "repair",
       "This version is already installed. It will be checked and repaired if needed."},
      {"current.json not valid JSON", [&] { WriteFile(layout.CurrentFile(), "{\"release\": "); }, v1, "new",
       "This is a new installation."},
      {"current.json with an empty release, older till present",
       [&] {
         // An empty release is no installation, so step 1 goes on to ask FindLegacy, which it does
         // only when nothing is installed.
         WriteFile(layout.CurrentFile(), "{\"release\": \"\", \"buildSeq\": 1}");
         plat.legacy = olderTill(tmp / "older/brightledge-epos-till");
       },
       v1, "update-from-older-folder", "Found your existing till. It will be kept safe and its settings carried over."},
      {"current.json naming a folder outside releases",
       [&] { WriteFile(layout.CurrentFile(), "{\"release\": \"../bin\", \"buildSeq\": 1}"); }, v1, "new",
       "This is a new installation."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveAll(root));
    // Reset before the setup runs, because some setups put an older till into the fresh fake.
    plat = FakePlatform{};
    c.setup();
    // Cleared after the setup, so that steps() below lists only what the check run reports.
    ui.events.clear();
    Tree before = Snapshot(root);
    // The check run writes to the install log, so the log is taken out of both snapshots.
    before.erase("data/logs/install.log");

    auto check = install(c.payload, [](engine::Options& o) { o.Check = true; });
    EXPECT_TRUE(check.OK) << check.Plain;
    EXPECT_EQ(check.Mode, std::string("check:") + c.mode);
    EXPECT_STREQ(engine::ModeText(check.Kind), c.mode) << "the mode as a value says the same";
    EXPECT_EQ(check.Plain, std::string("Check only. Nothing was changed. Mode would be: ") + c.mode + ".");
    EXPECT_EQ(ui.steps(), std::vector<std::string>{"STEP 1/9 Checking this computer"});
    EXPECT_TRUE(ui.has(std::string("DETAIL ") + c.detail));
    EXPECT_TRUE(check.BackupDir.empty());
    Tree after = Snapshot(root);
    after.erase("data/logs/install.log");
    // The run makes the log folder even where nothing is installed. emplace adds the two folders
    // only when they are missing, so a root that already has them is compared as it was.
    before.emplace("data/", "");
    before.emplace("data/logs/", "");
    EXPECT_TRUE(SameTree(before, after)) << "a check changes nothing but the install log";

    // The check left the root as it found it, so this run has to decide on the same mode, now
    // without the "check:" prefix.
    auto full = install(c.payload);
    EXPECT_TRUE(full.OK) << full.Plain;
    EXPECT_EQ(full.Mode, c.mode);
    EXPECT_STREQ(engine::ModeText(full.Kind), c.mode);
    EXPECT_EQ(ReadCurrent(root)->Release, c.payload.buildId());
  }
}

// The guard refuses only when the installed build number is strictly higher: 2026122002 over
// 2026111501 is refused, 2026122002 over 2026122002 is not. AllowOlder lifts it, and the run then
// counts as an ordinary upgrade.
TEST_F(EngineTest, DowngradeGuard) {
  const TestPayload older("0.8.1", 2026111501), sameSeq("0.8.3", 2026122002);
  struct Case {
    const char* name;
    const TestPayload& payload;
    bool allowOlder;
    int64_t installedSeq;  // written into current.json of an installed v1
    const char* wantMode;  // empty: refused
  } cases[] = {
      {"older build", older, false, 2026122002, ""},
      {"older build allowed", older, true, 2026122002, "upgrade"},
      {"equal buildSeq is no downgrade", sameSeq, false, 2026122002, "upgrade"},
      {"same id, higher installed buildSeq", v1, false, 2026122099, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    installed(v1);
    Current cur = *ReadCurrent(root);
    // Only the number is changed; the release name stays that of v1. In the last case the names
    // match, which alone would mean a repair, but 2026122099 is higher than 2026122002 and the
    // guard is asked before the repair is decided.
    cur.BuildSeq = c.installedSeq;
    ASSERT_TRUE(WriteCurrent(root, cur));
    // data/ is left out because even a refused run writes its log there.
    Tree before = Snapshot(root, {"data"});

    auto r = install(c.payload, [&](engine::Options& o) { o.AllowOlder = c.allowOlder; });
    if (*c.wantMode) {
      EXPECT_TRUE(r.OK) << r.Plain;
      EXPECT_EQ(r.Mode, c.wantMode);
      continue;
    }
    EXPECT_FALSE(r.OK);
    EXPECT_FALSE(r.RolledBack);
    // "Nothing was changed" appears twice: once in the guard's own sentence and once in the
    // closing sentence of a run that failed early.
    EXPECT_EQ(r.Plain,
              "This computer already has a newer version of Brightledge EPOS than this installer. Nothing was changed. "
              "Nothing on this computer was changed.");
    // The log line carries the technical cause in brackets after the plain sentence; staff see
    // only the sentence.
    EXPECT_TRUE(
        logHas("ERROR This computer already has a newer version of Brightledge EPOS than this installer. "
               "Nothing was changed. (installed " +
               std::to_string(c.installedSeq) + " is newer than " + std::to_string(c.payload.buildSeq) + ")"));
    EXPECT_TRUE(SameTree(before, Snapshot(root, {"data"})));
  }
}

// With nothing to back up the need is 600 * 1024 * 1024 = 629145600 bytes, and only less than that
// is refused, so the exact figure passes. When the free space cannot be found out, the check is
// skipped and the run goes on.
TEST_F(EngineTest, FreeSpaceEdge) {
  struct Case {
    const char* name;
    Result<uint64_t> free;
    bool ok;
  } cases[] = {
      {"exactly 600 MiB", uint64_t(629145600), true},
      {"one byte fewer", uint64_t(629145599), false},
      {"FreeBytes fails", Fail("no such volume"), true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a root of its own, several levels deep, so that none finds folders made by
    // the one before.
    root = tmp / ("deep/" + std::to_string(n++) + "/a/b");  // does not exist yet
    plat = FakePlatform{};
    plat.freeBytes = c.free;
    auto r = install(v1, [](engine::Options& o) { o.Check = true; });
    EXPECT_EQ(r.OK, c.ok) << r.Plain;
    EXPECT_EQ(plat.count("FreeBytes " + root), 1) << "asked about the root, which the log folder made";
    if (!c.ok) {
      // No word about a backup, since there is nothing to back up, and 629145600 bytes are exactly
      // 600 MB with nothing to round up.
      EXPECT_EQ(r.Plain,
                "There is not enough free space on this computer to install safely. Please free up some space (about "
                "600 MB) and try again. Nothing on this computer was changed.");
      EXPECT_TRUE(logHasPrefix("ERROR There is not enough free space") &&
                  logText().find("(free 629145599)") != std::string::npos);
    }
  }
}

// The need is 600 MiB plus the size of the backup. The 5 MiB log is there to show that logs are
// not counted: with it the need would pass 608 MiB and the first case would be refused.
TEST_F(EngineTest, FreeSpaceCountsWhatTheBackupCopies) {
  // Installed once for all cases, which works because they are check-only runs and leave the
  // installation alone.
  installed(v1);
  WriteFile(rel("data/orders/week.json"), std::string(3 << 20, 'o'));  // 3 MiB of venue data
  WriteFile(rel("data/logs/old.log"), std::string(5 << 20, 'l'));      // logs are not backed up
  // The backup holds the 3 MiB and a few small records: a little over 3 MiB.
  struct Case {
    const char* name;
    uint64_t free;
    bool ok;
  } cases[] = {
      {"600 MiB and room for the backup", 629145600 + (uint64_t(4) << 20), true},
      {"600 MiB and less than the backup", 629145600 + (uint64_t(3) << 20), false},
      {"600 MiB only", 629145600, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat.freeBytes = c.free;
    const Tree before = Snapshot(root, {"data"});
    auto r = install(v2, [](engine::Options& o) { o.Check = true; });
    EXPECT_EQ(r.OK, c.ok) << r.Plain;
    if (!c.ok) {
      // Both figures are rounded up to whole mebibytes: a little over 3 becomes 4, and a little
      // over 603 becomes 604.
      EXPECT_EQ(r.Plain,
                "There is not enough free space on this computer to install safely. The installer first makes a "
                "backup of your till's data and settings, which needs about 4 MB. Please free up some space (about "
                "604 MB in all) and try again. Nothing on this computer was changed.");
    }
    EXPECT_TRUE(SameTree(before, Snapshot(root, {"data"})));
  }
}

// An unsupported system must stop a new installation, an upgrade and a check-only run alike,
// before the payload is verified or the browser looked for.
TEST_F(EngineTest, SystemTooOldForThePayloadIsRefusedFirst) {
  struct Case {
    const char* name;
    bool installedBefore;
    bool check;
  } cases[] = {{"new installation", false, false}, {"upgrade", true, false}, {"check-only run", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    if (c.installedBefore) installed(v1);
    const Tree before = Snapshot(root, {"data"});
    // The first snapshot leaves out data/, so this one covers it, without the logs that the
    // refused run adds to.
    const Tree data = Snapshot(layout.Data(), {"logs"});
    // Set after the setup, so that the refusal meets the run under test and not the installation
    // it starts from.
    plat.unsupported = Error::New("Windows 6.1 (build 7601) is older than Windows 10");
    auto r = install(v2, [&](engine::Options& o) { o.Check = c.check; });
    EXPECT_FALSE(r.OK);
    EXPECT_EQ(r.Plain,
              "This computer's version of Windows is too old for Brightledge EPOS, which needs Windows 10 or later. "
              "Nothing on this computer was changed.");
    EXPECT_TRUE(logHasPrefix("ERROR This computer's version of Windows is too old") &&
                logText().find("(Windows 6.1 (build 7601) is older than Windows 10)") != std::string::npos);
    EXPECT_TRUE(SameTree(before, Snapshot(root, {"data"})));
    EXPECT_TRUE(SameTree(data, Snapshot(layout.Data(), {"logs"})));
    EXPECT_EQ(ui.steps(), std::vector<std::string>{"STEP 1/9 Checking this computer"});
    EXPECT_EQ(plat.count("FindBrowser"), 0) << "refused before anything else is looked at";
  }
}

// Step 1 has to find damage before it touches the root. Only files meant for this machine type are
// checked, so the same spoiled win-x86 runtime passes on win-x64 and fails on win-x86. Unsafe
// paths and release ids are refused like damage, with the same sentence for staff, and only the
// bracketed cause in the log tells the cases apart.
TEST_F(EngineTest, PayloadSelfCheck) {
  auto flip = [](const std::string& path) {
    std::string b = ReadFile(path);
    // One bit of the middle byte changes and the length stays the same, so a comparison of sizes
    // alone would miss it.
    b[b.size() / 2] ^= 0x20;
    WriteFile(path, b);
  };
  struct Case {
    const char* name;
    std::string arch;
    // Edits the manifest, so that it disagrees with files that are intact.
    std::function<void(TestPayload&)> edit;         // before the payload is written
    // Changes or removes files after the manifest has recorded their digests, so that the files
    // disagree with it.
    std::function<void(const std::string&)> spoil;  // the written payload folder
    // The beginning of the cause in the log. It is searched for together with the opening bracket,
    // so it has to come first there; "kds.html: " leaves open how the system words a missing file.
    const char* tech;                               // empty: passes
  } cases[] = {
      {"damaged runtime of the other machine type", "win-x64", nullptr,
       [&](const std::string& d) { flip(Join(d, "runtime", "win-x86-node.exe.gz")); }, ""},
      {"damaged runtime of this machine type", "win-x86", nullptr,
       [&](const std::string& d) { flip(Join(d, "runtime", "win-x86-node.exe.gz")); }, "runtime/node.exe is damaged"},
      {"changed app file", "win-x64", nullptr, [&](const std::string& d) { flip(Join(d, "app", "js", "app.js")); },
       "js/app.js is damaged"},
      {"listed size differs", "win-x64",
       [](TestPayload& p) { p.editManifest = [](Manifest& m) { m.Files[0].Size += 1; }; }, nullptr,
       "assets/logo.svg is damaged"},
      {"unsafe path", "win-x64",
       [](TestPayload& p) { p.editManifest = [](Manifest& m) { m.Files[3].Path = "../bridge/x.mjs"; }; }, nullptr,
       "unsafe path \"../bridge/x.mjs\""},
      {"missing source", "win-x64", nullptr, [](const std::string& d) { ASSERT_TRUE(RemoveFile(Join(d, "app", "kds.html"))); },
       "kds.html: "},
      {"launcher missing", "win-x64", nullptr,
       [](const std::string& d) { ASSERT_TRUE(RemoveFile(Join(d, "launcher", "brightledge-epos.exe"))); }, "launcher missing"},
      {"launcher damaged", "win-x64", nullptr,
       [&](const std::string& d) { flip(Join(d, "launcher", "brightledge-epos.exe")); }, "launcher is damaged"},
      {"release id leaving releases", "win-x64",
       [](TestPayload& p) { p.editManifest = [](Manifest& m) { m.BuildID = "../../bin"; }; }, nullptr,
       "release id: unsafe path"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The versions run 0.8.10, 0.8.11 and so on, so no two cases share one.
    TestPayload p("0.8." + std::to_string(10 + n++), 2026122002);
    // The order matters: edits must be in place before the payload is written, and spoiling needs
    // the written folder.
    if (c.edit) c.edit(p);
    std::string dir = payloadDir(p);
    if (c.spoil) c.spoil(dir);
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    plat.arch = c.arch;
    FolderTree fs(dir);
    // Install is called directly here, so that it reads the very folder that was just spoiled.
    auto r = engine::Install({}, options(fs));
    if (!*c.tech) {
      EXPECT_TRUE(r.OK) << r.Plain;
      continue;
    }
    EXPECT_FALSE(r.OK);
    EXPECT_EQ(r.Plain, kPayloadDamaged);
    EXPECT_NE(logText().find("ERROR This installer file looks damaged, so it was not used. Please copy it again from "
                             "the original and try again. (" +
                             std::string(c.tech)),
              std::string::npos)
        << logText();
    // No release folder and no backup: the run ended before the steps that make them.
    EXPECT_FALSE(Exists(layout.Releases()));
    EXPECT_FALSE(Exists(layout.Backups()));
  }
}

// A missing browser is only a note, and then the final sentence says the till can open once
// one is there instead of calling it ready; the browsers are named as each system has them.
TEST_F(EngineTest, MissingBrowserIsOnlyAWarning) {
  struct Case {
    const char* os;
    const char* browsers;
  } systems[] = {{"windows", "Google Chrome or Microsoft Edge"}, {"linux", "Chromium or Google Chrome"}};
  for (const auto& sys : systems) {
    SCOPED_TRACE(sys.os);
    ASSERT_TRUE(RemoveAll(root));
    plat.calls.clear();
    plat.os = sys.os;
    plat.browser = {"", false};
    auto r = install(v1);
    ASSERT_TRUE(r.OK) << r.Plain;
    const std::string warning = std::string("No web browser for the till was found. Brightledge EPOS will be "
                                            "installed, but ") +
                                sys.browsers + " is needed on this computer before the till can open.";
    ASSERT_FALSE(r.Warnings.empty());
    // The browser is looked for in step 1, so this warning comes before those of later steps.
    EXPECT_EQ(r.Warnings.front(), warning);
    EXPECT_TRUE(ui.has("WARN " + warning));
    EXPECT_TRUE(logHas("WARNING  " + warning));
    EXPECT_EQ(r.Plain, std::string("Brightledge EPOS is installed. The till can open once ") + sys.browsers +
                           " is on this computer.");
    EXPECT_TRUE(r.NeedsBrowser);
    EXPECT_EQ(plat.count("SetupShortcuts"), 1);
    // A recorded call is the name, a space and the path, so without a browser only the name and
    // the space are left.
    EXPECT_TRUE(std::find(plat.calls.begin(), plat.calls.end(), "SetupShortcuts ") != plat.calls.end())
        << "the shortcuts get the empty browser path";
    EXPECT_EQ(plat.count("OpenTill"), 0);
  }

  // The same build again (a repair) and a newer one (an upgrade), still without a browser.
  const std::string later = " The till can open once Chromium or Google Chrome is on this computer.";
  // The loop ended with the Linux names and v1 installed, and both carry over. The same v1 is
  // therefore a repair, and v2 after it an upgrade.
  auto repair = install(v1);
  ASSERT_TRUE(repair.OK) << repair.Plain;
  EXPECT_EQ(repair.Plain, "Brightledge EPOS was checked. Your settings and saved data are untouched." + later);
  auto upgrade = install(v2);
  ASSERT_TRUE(upgrade.OK) << upgrade.Plain;
  EXPECT_EQ(upgrade.Plain,
            "Brightledge EPOS has been updated. Your settings, pairing and saved data are untouched." + later);

  // With a browser found, the same v2 again must drop the added sentence. rfind with position 0
  // tests that the text starts with "All done. ".
  plat.browser = {"/usr/bin/chromium", true};
  auto found = install(v2);
  ASSERT_TRUE(found.OK) << found.Plain;
  EXPECT_FALSE(found.NeedsBrowser);
  EXPECT_EQ(found.Plain.rfind("All done. ", 0), 0u) << found.Plain;
}

// The port is the option if it is not 0, else the recorded one, else 8787. The profile is the
// recorded one, else that of the older till, else a folder in data/. Each choice must show up
// alike in the journal, the calls to the platform and state.json.
TEST_F(EngineTest, PortAndBrowserProfile) {
  const std::string defaultProfile = Join(root, "data", "browser-profile");
  struct Case {
    const char* name;
    std::string state;  // data/state.json before the run; empty: none
    int option;
    bool older;
    int port;
    // Left empty for the older till, whose profile path is known only once olderTill has made it.
    std::string profile;
  } cases[] = {
      {"nothing recorded", "", 0, false, 8787, defaultProfile},
      {"recorded port", R"({"port": 9000})", 0, false, 9000, defaultProfile},
      {"the option wins", R"({"port": 8787})", 9000, false, 9000, defaultProfile},
      {"unreadable state", "{\"port\": 90", 0, false, 8787, defaultProfile},
      {"recorded profile", R"({"browserProfile": @P})", 0, false, 8787, tmp / "profiles/till"},
      {"older till's profile", "", 0, true, 8787, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveAll(root));
    // The older till lies outside the root, so removing the root does not clear it away.
    ASSERT_TRUE(RemoveAll(tmp / "older"));
    plat = FakePlatform{};
    std::string profile = c.profile;
    if (c.older) {
      plat.legacy = olderTill(tmp / "older/brightledge-epos-till");
      profile = plat.legacy->Profile;
    }
    std::string state = c.state;
    // The path goes in as a quoted JSON string, so that a backslash or quote in it is escaped and
    // the state stays readable.
    if (auto at = state.find("@P"); at != std::string::npos) state.replace(at, 2, DumpCompact(Json(c.profile)));
    // Only state.json is written and no current.json, so the run is still no upgrade, yet what the
    // file records is used.
    if (!state.empty()) WriteFile(layout.StateFile(), state);
    std::string journalText;
    // The journal stands for a run in progress, so it is read from inside the run, when the till
    // is stopped. The first text read is kept, whatever later calls find.
    plat.onStopEverything = [&](const Layout& l) {
      if (journalText.empty()) journalText = ReadFile(l.JournalFile());
    };
    auto r = install(v1, [&](engine::Options& o) { o.Port = c.option; });
    ASSERT_TRUE(r.OK) << r.Plain;
    auto j = DecodeJournal(journalText);
    ASSERT_TRUE(j) << journalText;
    EXPECT_EQ(j->Port, c.port);
    EXPECT_EQ(j->Profile, profile);
    // at(0) throws when no health check was made, so the test fails instead of reading past the
    // end.
    EXPECT_EQ(plat.healthCalls.at(0).port, c.port);
    EXPECT_EQ(plat.count("StopEverything " + profile), 1);
    StateRead st = ReadState(root);
    EXPECT_EQ(st.state.Port, c.port);
    EXPECT_EQ(st.state.ChromeProfile, profile);
    // Only the run that took over an older till may be recorded as such.
    EXPECT_EQ(st.state.FromLegacy, c.older);
  }
}

}  // namespace
}  // namespace bl::testing
