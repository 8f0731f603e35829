/*
 * Checks the run record in three steps: the outcome word for each combination of flags, a full
 * record written to a scratch root and read back, and a check run on a root where nothing is
 * installed. The first and last work on the encoded text alone; the middle one goes through the
 * file, so it also covers the path and the creation of its folders.
 */
#include "cmd/installer/result_file.h"

#include <gtest/gtest.h>

#include "internal/base/json.h"
#include "internal/core/layout.h"
#include "internal/core/records.h"
#include "tests/support/scratch.h"

namespace bl::installer {
namespace {

using testing::ScratchDir;

// A text that does not parse is recorded as a failure and gives an empty Json, so the caller's
// comparisons go on instead of reading a missing value. ASSERT_TRUE cannot be used in a function
// that returns a value.
Json decode(const std::string& text) {
  auto j = ParseJSON(text);
  EXPECT_TRUE(j) << text;
  return j ? *j : Json();
}

TEST(InstallResult, OutcomeNamesWhatTheRunDid) {
  // One row for each word that the outcome can take. The last two differ in `restored` alone,
  // which decides between a complete and an incomplete rollback.
  struct Case {
    bool check, ok, rolledBack, restored;
    const char* want;
  } cases[] = {
      {false, true, false, false, "installed"},
      {true, true, false, false, "checked"},
      {true, false, false, false, "check-failed"},
      {false, false, false, false, "not-installed"},
      {false, false, true, true, "rolled-back"},
      {false, false, true, false, "rollback-incomplete"},
  };
  for (const auto& c : cases) {
    RunRecord r;
    r.checkOnly = c.check;
    r.result.OK = c.ok;
    r.result.RolledBack = c.rolledBack;
    r.result.Restored = c.restored;
    Json j = decode(EncodeRunRecord(r));
    // `want` doubles as the failure text, since it identifies the row.
    EXPECT_EQ(j["outcome"], c.want) << c.want;
    EXPECT_EQ(j["checkOnly"], c.check) << c.want;
    EXPECT_EQ(j["rolledBack"], c.rolledBack) << c.want;
    EXPECT_EQ(j["restored"], c.restored) << c.want;
  }
}

// A rollback's record, written under a root that has no data folder yet, read back as a
// deployment tool would.
TEST(InstallResult, WrittenWholeWithEveryKey) {
  ScratchDir root;
  // Gives the root an installed release, which InstalledRelease must read back below as
  // "0.8.2-b7".
  ASSERT_TRUE(WriteCurrent(root.path(), Current{.Release = "0.8.2-b7", .AppVersion = "0.8.2", .BuildSeq = 7}));
  RunRecord r;
  r.exitCode = 1;
  r.releaseBefore = InstalledRelease(root.path());
  // After a complete rollback the old release is current again, so both values are the same, while
  // "release" names the newer one that was being installed.
  r.releaseAfter = r.releaseBefore;
  r.started = *ParseRFC3339("2026-12-31T10:00:00Z");
  // The extra half second is deliberate input: the record holds whole seconds, so 10:01:30.5 must
  // come out as 10:01:30Z.
  r.ended = *ParseRFC3339("2026-12-31T10:01:30.5Z");
  r.result.Mode = "upgrade";
  r.result.Release = "0.8.3-b9";
  r.result.AppVersion = "0.8.3";
  // The outcome is not set anywhere in this test; "rolled-back" must follow from these two flags.
  r.result.RolledBack = r.result.Restored = true;
  r.result.Plain = "The new version did not start. Nothing has been lost.";
  r.result.TechError = "health check: no answer";
  r.result.Warnings = {"Chrome was not found"};
  r.result.BackupDir = root / "backups/20261231-100000";
  r.result.LogFile = Layout{root.path()}.InstallLog();
  ASSERT_TRUE(WriteRunRecord(root.path(), r));

  const std::string text = testing::ReadFile(root / "data/logs/install-result.json");
  // No temporary file may stay beside the finished one.
  EXPECT_FALSE(testing::FileExists(root / "data/logs/install-result.json.tmp"));
  Json j = decode(text);
  Json want = {
      {"exitCode", 1},
      {"mode", "upgrade"},
      {"checkOnly", false},
      {"outcome", "rolled-back"},
      {"releaseBefore", "0.8.2-b7"},
      {"releaseAfter", "0.8.2-b7"},
      {"appVersion", "0.8.3"},
      {"release", "0.8.3-b9"},
      {"rolledBack", true},
      {"restored", true},
      {"message", "The new version did not start. Nothing has been lost."},
      {"error", "health check: no answer"},
      {"warnings", {"Chrome was not found"}},
      {"backup", root / "backups/20261231-100000"},
      {"startedAt", "2026-12-31T10:00:00Z"},
      {"endedAt", "2026-12-31T10:01:30Z"},
      {"log", Layout{root.path()}.InstallLog()},
  };
  // Compares the whole object, so a missing, renamed or additional key fails as well as a wrong
  // value. A key added to the record must be added to `want` too.
  EXPECT_EQ(j, want) << text;
  // People open it too: indented.
  EXPECT_NE(text.find("\n  \"exitCode\": 1,"), std::string::npos) << text;
}

TEST(InstallResult, CheckRunOnAnEmptyRoot) {
  ScratchDir root;
  RunRecord r;
  r.checkOnly = true;
  r.releaseBefore = InstalledRelease(root.path());
  r.result.OK = true;
  // Carries the engine's prefix for check runs, which the encoder must remove to give "new".
  r.result.Mode = "check:new";
  Json j = decode(EncodeRunRecord(r));
  EXPECT_EQ(j["mode"], "new");
  EXPECT_TRUE(j["releaseBefore"].is_null());
  // Never set in this test, so it shows that an absent release is written as null and the key is
  // still there.
  EXPECT_TRUE(j["releaseAfter"].is_null());
  EXPECT_EQ(j["outcome"], "checked");
  EXPECT_EQ(j["error"], "");

  // An unusable current.json names no release either.
  testing::WriteFile(root / "current.json", "{\"release\": \"\"}");
  EXPECT_FALSE(InstalledRelease(root.path()));
}

}  // namespace
}  // namespace bl::installer
