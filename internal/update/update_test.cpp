// The online-update hand-over: trial record, deadline, result, live release, rollback, pruning.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "internal/base/fsutil.h"
#include "internal/base/json.h"
#include "internal/base/path.h"
#include "internal/base/sha256.h"
#include "internal/core/layout.h"
#include "internal/core/manifest.h"
#include "internal/update/update.h"
#include "tests/support/scratch.h"
#include "tests/support/moments.h"
#include "tests/support/std_path.h"

namespace bl {
namespace {

using namespace std::chrono_literals;
using testing::FileExists;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Wraps the shared UTC helper under a short name, so that expected times below read as plain
// dates; fractions of a second are added by the caller.
Clock::time_point at(int y, unsigned mo, unsigned d, int h, int mi, int s) { return testing::UTCMoment(y, mo, d, h, mi, s); }

// Fixes what counts as a usable record: an object with non-empty from and to, whose known keys
// have the right types. A missing, zero or negative verifySeconds becomes 40, while a fraction
// such as 1.5 rejects the whole record. An unknown key is ignored.
TEST(Pending, DecodesAndDefaultsTheVerifyTime) {
  struct Case {
    const char* json;
    bool decodes;
    // Compared only for rows that decode; the rejected rows carry 0 as filler.
    int32_t verify;
  };
  const Case cases[] = {
      {R"({"from":"A","to":"B","verifySeconds":30})", true, 30},
      {R"({"from":"A","to":"B","verifySeconds":0})", true, 40},
      {R"({"from":"A","to":"B","verifySeconds":-5})", true, 40},
      {R"({"from":"A","to":"B"})", true, 40},
      {R"({"from":"A","to":"B","verifySeconds":1,"unknown":[1,2]})", true, 1},
      {R"({"from":"","to":"B"})", false, 0},
      {R"({"from":"A"})", false, 0},
      {R"({"from":"A","to":"B","port":"8787"})", false, 0},
      {R"({"from":"A","to":"B","verifySeconds":1.5})", false, 0},
      {R"(["A","B"])", false, 0},
      {R"({"from":"A","to":)", false, 0},
  };
  for (const auto& c : cases) {
    auto p = DecodePending(c.json);
    EXPECT_EQ(p.has_value(), c.decodes) << c.json;
    if (p && c.decodes) {
      EXPECT_EQ(p->VerifySeconds, c.verify) << c.json;
    }
  }
  // Inside the raw literal the doubled backslashes are JSON escapes, so backupDir decodes to
  // single ones. The two adjacent literals join into one JSON text.
  auto full = DecodePending(
      R"({"from":"0.8.2-b1","to":"0.9.0-b2","fromVersion":"0.8.2","toVersion":"0.9.0","backupDir":"C:\\R\\backups\\x",)"
      R"("startedAt":"2026-12-23T09:15:02.123Z","port":8787,"verifySeconds":40})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->From, "0.8.2-b1");
  EXPECT_EQ(full->To, "0.9.0-b2");
  EXPECT_EQ(full->FromVersion, "0.8.2");
  EXPECT_EQ(full->ToVersion, "0.9.0");
  EXPECT_EQ(full->BackupDir, "C:\\R\\backups\\x");
  EXPECT_EQ(full->StartedAt, "2026-12-23T09:15:02.123Z");
  EXPECT_EQ(full->Port, 8787);
}

// ReadPending gives nothing both for a missing file and for one it cannot use, so only the file's
// presence tells the two apart. Clearing twice checks that an absent record is accepted.
TEST(Pending, ReadLeavesAnUnusableRecordAndClearRemovesIt) {
  ScratchDir root;
  Layout l{root.path()};
  EXPECT_FALSE(ReadPending(root.path()));
  WriteFile(l.PendingFile(), R"({"from":"A"})");
  EXPECT_FALSE(ReadPending(root.path()));
  EXPECT_TRUE(FileExists(l.PendingFile())) << "an unusable record stays where it is";
  WriteFile(l.PendingFile(), R"({"from":"A","to":"B"})");
  ASSERT_TRUE(ReadPending(root.path()));
  ClearPending(root.path());
  EXPECT_FALSE(FileExists(l.PendingFile()));
  ClearPending(root.path());  // absent: nothing to report
}

TEST(Times, DeadlineCountsFromTheSwitch) {
  Pending p;
  p.VerifySeconds = 40;
  p.StartedAt = "2026-12-23T09:15:02.250Z";
  // Set years after StartedAt, so a deadline counted from now by mistake could not match:
  // 09:15:02.250 plus 40 seconds has to give 09:15:42.250.
  Clock::time_point now = at(2030, 1, 1, 0, 0, 0);
  EXPECT_EQ(Deadline(p, now), at(2026, 12, 23, 9, 15, 42) + 250ms);
  // Without a readable start the full verify time is counted from now, so a damaged time cannot
  // make a trial look expired the moment it is examined.
  p.StartedAt = "not a time";
  EXPECT_EQ(Deadline(p, now), now + 40s) << "an unreadable time is never late";
  p.StartedAt = "";
  EXPECT_EQ(Deadline(p, now), now + 40s);
}

// Compares the exact text, because a parsed comparison would miss key order, two-space indentation
// and escaping. Unset fields are still written, as false or an empty string, and At passes through
// unchanged.
TEST(Result, EncodesEveryKeyInOrderWithMarkupEscaped) {
  UpdateResult r;
  r.From = "A";
  r.Message = "<b>&</b>";
  r.At = "2026-12-23T09:15:02.5Z";
  EXPECT_EQ(EncodeResult(r),
            "{\n"
            "  \"ok\": false,\n"
            "  \"rolledBack\": false,\n"
            "  \"from\": \"A\",\n"
            "  \"to\": \"\",\n"
            "  \"fromVersion\": \"\",\n"
            "  \"toVersion\": \"\",\n"
            "  \"message\": \"\\u003cb\\u003e\\u0026\\u003c/b\\u003e\",\n"
            "  \"at\": \"2026-12-23T09:15:02.5Z\"\n"
            "}");
  EXPECT_EQ(PassedMessage("0.9.0"), "Updated to version 0.9.0. The new version was started and checked.");
}

TEST(Result, WriteSetsTheTime) {
  ScratchDir root;
  UpdateResult r;
  r.OK = true;
  r.To = "B";
  // WriteResult has to replace this with the current time; if it were kept, the parse of "at"
  // below would fail.
  r.At = "ignored";
  auto before = std::chrono::system_clock::now();
  WriteResult(root.path(), r);
  auto text = ReadFile(Layout{root.path()}.ResultFile());
  auto j = ParseJSON(text);
  ASSERT_TRUE(j) << text;
  EXPECT_EQ((*j)["ok"], true);
  EXPECT_EQ((*j)["to"], "B");
  auto written = ParseRFC3339((*j)["at"].get<std::string>());
  ASSERT_TRUE(written) << text;
  // A written time cut to whole microseconds can fall just short of the clock value taken before
  // the call, hence the slack. The upper bound needs none, since cutting only moves a time back.
  EXPECT_GE(*written + 1us, before);
  EXPECT_LE(*written, std::chrono::system_clock::now());
  EXPECT_NE(text.back(), '\n');
}

TEST(Pending, OnlyARecordThatDoesNotReadIsSetAside) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    bool setAside;
  };
  const Case cases[] = {
      {"no record", nullptr, false},
      {"a record that reads", R"({"from":"A","to":"B"})", false},
      {"cut off", R"({"from":"A","to")", true},
      {"no from", R"({"to":"B"})", true},
      {"a wrong type", R"({"from":"A","to":"B","port":"x"})", true},
      {"empty", "", true},
  };
  for (const auto& c : cases) {
    ScratchDir root;
    Layout l{root.path()};
    if (c.text) WriteFile(l.PendingFile(), c.text);
    auto aside = SetAsideUnreadablePending(root.path());
    // The result has two layers: the outer one tells whether the call failed, the inner one holds
    // the new path only if a file was moved. An absent or readable record is therefore a success
    // with no path.
    ASSERT_TRUE(aside) << c.name << ": " << aside.error().Text();
    EXPECT_EQ(aside->has_value(), c.setAside) << c.name;
    // The record stays in place only if there was one and it could be read.
    EXPECT_EQ(FileExists(l.PendingFile()), c.text && !c.setAside) << c.name;
    if (!*aside) continue;
    // The file is renamed within the run folder, with a date and time of 8 and 6 digits in its
    // name, and its bytes are kept as they were.
    EXPECT_EQ(Dir(**aside), l.Run()) << c.name;
    EXPECT_TRUE(std::regex_match(Base(**aside), std::regex(R"(update-pending\.json\.\d{8}-\d{6}\.bad)"))) << **aside;
    EXPECT_EQ(ReadFile(**aside), c.text) << c.name;
  }
}

// An install root with a previous release A, a new live release B, the venue's files and the
// backup the updater made before switching.
class Root {
 public:
  Root() : l{dir.path()} {
    WriteFile(Join(l.Release("A"), "index.html"), "A");
    WriteFile(Join(l.Release("B"), "index.html"), "B");
    // This live record has no installedAt and names A as previous, so it differs from both the
    // saved record and the one a rollback builds.
    WriteFile(l.CurrentFile(), R"({"release":"B","appVersion":"0.9.0","buildSeq":2,"previous":"A"})");
    backup = Join(l.Backups(), "20261223-091500");
    // These files go into the backup only. The live data folder starts without them, so a test
    // that finds one there knows the rollback wrote it.
    saved = {{"data/config.js", "venue settings\n"},
             {"data/bridge.config.json", R"({"width":48})"},
             {"data/sub/notes.txt", "kept\n"}};
    std::map<std::string, std::string> digests;
    for (const auto& [rel, bytes] : saved) {
      WriteFile(Join(backup, FromSlash(rel)), bytes);
      digests[rel] = SHA256Hex(bytes);
    }
    // Build 1 and a real install time set these bytes apart from kBuiltCurrent, so a test can tell
    // a restored record from a rebuilt one.
    savedCurrent = R"({"release":"A","appVersion":"0.8.2","buildSeq":1,"installedAt":"2026-12-01T10:00:00Z"})";
    WriteFile(Join(backup, "current.json"), savedCurrent);
    digests["current.json"] = SHA256Hex(savedCurrent);
    writeList(digests);
  }

  // Replaces the whole BACKUP.json, so a test can call it again with its own paths and digests
  // after the constructor has written the matching list.
  void writeList(const std::map<std::string, std::string>& files) {
    Json j = Json::object();
    j["created"] = "2026-12-23T09:15:00+00:00";
    j["mode"] = "online update";
    j["files"] = Json::object();
    for (const auto& [rel, d] : files) j["files"][rel] = d;
    WriteFile(Join(backup, "BACKUP.json"), DumpIndented(j));
  }

  // Agrees with what the constructor laid out. Tests change single fields of the copy they get to
  // make one thing wrong at a time.
  Pending record() const {
    return Pending{.From = "A", .To = "B", .FromVersion = "0.8.2", .ToVersion = "0.9.0", .BackupDir = backup,
                   .VerifySeconds = 40};
  }

  std::string data(const std::string& rel) const { return ReadFile(Join(l.Root, FromSlash(rel))); }

  // Every file under the root with its bytes.
  std::map<std::string, std::string> tree() const {
    std::map<std::string, std::string> out;
    walk("", out);
    return out;
  }

  // Must stay declared before l: members are initialised in declaration order, and l takes its
  // path from dir.
  ScratchDir dir;
  Layout l;
  std::string backup;
  std::string savedCurrent;
  std::map<std::string, std::string> saved;

 private:
  // Goes down folder by folder and builds keys with forward slashes relative to the root, such as
  // "data/config.js". Empty folders leave no entry, so comparing two trees does not notice them.
  void walk(const std::string& rel, std::map<std::string, std::string>& out) const {
    auto names = ListDir(Join(l.Root, FromSlash(rel)));
    if (!names) return;
    for (const auto& n : *names) {
      std::string r = rel.empty() ? n : rel + "/" + n;
      if (IsDir(Join(l.Root, FromSlash(r)))) walk(r, out);
      else out[r] = ReadFile(Join(l.Root, FromSlash(r)));
    }
  }
};

// What a rollback writes when the saved record is unusable and release A has no RELEASE.json: the
// version comes from the pending record, the build is 0 and the install time is empty.
constexpr const char* kBuiltCurrent = R"({"release":"A","appVersion":"0.8.2","buildSeq":0,"installedAt":""})";

// The steps build on one root: first a live release, then current.json naming a removed folder,
// then a name that climbs out of the releases folder, then no current.json at all. The two missing
// cases report NotFound; the unsafe name gets its own error.
TEST(ReleaseDir, NamesTheLiveReleaseOrSaysWhyNot) {
  Root r;
  auto live = ReleaseDir(r.l.Root);
  ASSERT_TRUE(live) << live.error().Text();
  EXPECT_EQ(live->dir, r.l.Release("B"));
  EXPECT_EQ(live->current.Previous, "A");

  ASSERT_TRUE(RemoveAll(r.l.Release("B")));
  auto gone = ReleaseDir(r.l.Root);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().NotFound()) << gone.error().Text();

  WriteFile(r.l.CurrentFile(), R"({"release":"../A"})");
  auto unsafe = ReleaseDir(r.l.Root);
  ASSERT_FALSE(unsafe);
  EXPECT_EQ(unsafe.error().Text(), "unsafe path \"../A\"");

  ASSERT_TRUE(RemoveFile(r.l.CurrentFile()));
  auto none = ReleaseDir(r.l.Root);
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().NotFound()) << none.error().Text();
}

TEST(Rollback, PutsThePreviousReleaseAndTheVenueFilesBack) {
  Root r;
  WriteFile(Join(r.l.Data(), "config.js"), "changed after the backup\n");
  WriteFile(Join(r.l.Data(), "created-later.txt"), "stays\n");  // not in the backup list
  // data/bridge.config.json and data/sub/notes.txt are missing: both come back.
  auto out = RollbackUpdate(r.l.Root, r.record());
  EXPECT_TRUE(out.currentRestored);
  // The streamed text is evaluated only when the expectation fails, so err is dereferenced only
  // when it is set.
  EXPECT_FALSE(out.err) << out.err->Text();
  for (const auto& [rel, bytes] : r.saved) EXPECT_EQ(r.data(rel), bytes) << rel;
  EXPECT_EQ(r.data("data/created-later.txt"), "stays\n");
  EXPECT_EQ(ReadFile(r.l.CurrentFile()), r.savedCurrent) << "the saved bytes, unchanged";
  EXPECT_FALSE(FileExists(r.l.Release("B")));
  EXPECT_TRUE(FileExists(r.l.Release("A")));
}

TEST(Rollback, RestoresOnlyIntactBackupCopiesOfDataFiles) {
  Root r;
  WriteFile(Join(r.backup, "data", "config.js"), "damaged in the backup\n");  // digest no longer matches
  WriteFile(Join(r.l.Data(), "config.js"), "live\n");
  // All of these digests are those of the original bytes. The bin entry matches its backup copy,
  // so only its place outside data/ can keep it from being restored.
  std::map<std::string, std::string> list = {
      {"data/config.js", SHA256Hex(r.saved["data/config.js"])},
      {"data/bridge.config.json", SHA256Hex(r.saved["data/bridge.config.json"])},
      {"data/../current.json", SHA256Hex(r.savedCurrent)},
      {"bin/brightledge-epos", SHA256Hex("x")},
      {"current.json", SHA256Hex(r.savedCurrent)},
  };
  // Without this copy the bin file would stay away merely for want of a source, and the check at
  // the end would prove nothing.
  WriteFile(Join(r.backup, "bin", "brightledge-epos"), "x");
  r.writeList(list);
  auto out = RollbackUpdate(r.l.Root, r.record());
  // Passing over a damaged copy or an entry outside data/ is not reported as an error.
  EXPECT_FALSE(out.err) << out.err->Text();
  EXPECT_EQ(r.data("data/config.js"), "live\n") << "a damaged copy is never put back";
  EXPECT_EQ(r.data("data/bridge.config.json"), r.saved["data/bridge.config.json"]);
  EXPECT_FALSE(FileExists(Join(r.l.Bin(), "brightledge-epos"))) << "only data/ entries are restored";
}

TEST(Rollback, UsesOnlyBackupFoldersInsideTheRootsBackups) {
  // A folder elsewhere in the root, the backups folder itself, and a sibling whose name merely
  // begins with "backups", which a plain text prefix test would let through.
  const char* outside[] = {"elsewhere/20261223-091500", "backups", "backups-old/20261223-091500"};
  for (const char* rel : outside) {
    Root r;
    // The copy holds five files: three data files, current.json and BACKUP.json. It lacks nothing,
    // so its location is the only ground for refusing it.
    std::string foreign = Join(r.l.Root, FromSlash(rel));
    // A complete backup, but in the wrong place.
    ASSERT_TRUE(CopyTree(r.backup, foreign).copied.size() == 5u) << rel;
    Pending p = r.record();
    p.BackupDir = foreign;
    auto out = RollbackUpdate(r.l.Root, p);
    EXPECT_FALSE(out.err) << rel;
    EXPECT_TRUE(out.currentRestored) << rel;
    EXPECT_FALSE(FileExists(Join(r.l.Data(), "config.js"))) << rel << ": no data file from outside";
    // The release is still switched back, with a record built from the pending one instead of the
    // saved bytes.
    EXPECT_EQ(ReadFile(r.l.CurrentFile()), kBuiltCurrent) << rel << ": nor its current.json";
  }
}

TEST(Rollback, BuildsCurrentWhenTheSavedOneIsNotThePreviousRecord) {
  // In turn: no file, text that is not JSON, JSON that is not an object, a record of another
  // release, and one with an empty release name.
  const char* saved[] = {nullptr, "not json", "[]", R"({"release":"C","appVersion":"0.7.0"})", R"({"release":""})"};
  for (const char* text : saved) {
    Root r;
    if (text) {
      WriteFile(Join(r.backup, "current.json"), text);
    } else {
      ASSERT_TRUE(RemoveFile(Join(r.backup, "current.json")));
    }
    auto out = RollbackUpdate(r.l.Root, r.record());
    EXPECT_FALSE(out.err);
    EXPECT_EQ(ReadFile(r.l.CurrentFile()), kBuiltCurrent) << (text ? text : "(missing)");
  }
  // With an empty backupDir there is no source for data files either, yet the switch back to A
  // still succeeds.
  Root r;
  Pending p = r.record();
  p.BackupDir = "";
  auto out = RollbackUpdate(r.l.Root, p);
  EXPECT_FALSE(out.err);
  EXPECT_EQ(ReadFile(r.l.CurrentFile()), kBuiltCurrent) << "an empty backupDir";
  EXPECT_FALSE(FileExists(Join(r.l.Data(), "config.js")));
}

// Without a usable saved record the previous release's own RELEASE.json gives the build and the
// install time: a record with build 0 would let the updater offer an older build as an update.
TEST(Rollback, TakesTheBuildOfAPreviousReleaseWithoutASavedRecordFromItsReleaseFile) {
  Root r;
  ASSERT_TRUE(RemoveFile(Join(r.backup, "current.json")));
  Manifest m;
  m.Product = kProduct;
  m.AppVersion = "0.8.2";
  m.BuildSeq = 2026120101;
  m.BuildID = "A";
  // Describes the one-byte index.html that the constructor wrote for A, so the manifest agrees
  // with the folder.
  m.Files = {FileEntry{.Path = "index.html", .Size = 1, .SHA256 = SHA256Hex("A"), .Src = "app/index.html"}};
  std::string releaseFile = Join(r.l.Release("A"), "RELEASE.json");
  WriteFile(releaseFile, EncodeManifest(m));
  std::error_code ec;
  // The file's modification time is the source of installedAt, so it is pinned to get a fixed
  // expected text.
  std::filesystem::last_write_time(ToPath(releaseFile), std::chrono::file_clock::from_sys(at(2026, 12, 1, 10, 0, 0)), ec);
  ASSERT_FALSE(ec) << ec.message();

  Pending p = r.record();
  // With this cleared, the expected 0.8.2 can only come from RELEASE.json.
  p.FromVersion = "";  // the record's own version is only the last resort
  auto out = RollbackUpdate(r.l.Root, p);
  EXPECT_FALSE(out.err);
  EXPECT_EQ(ReadFile(r.l.CurrentFile()),
            R"({"release":"A","appVersion":"0.8.2","buildSeq":2026120101,"installedAt":"2026-12-01T10:00:00Z"})");
}

TEST(Rollback, ChangesNothingWhenItCannotPutThePreviousReleaseBack) {
  struct Case {
    const char* from;
    const char* to;
    bool removePrevious;
    const char* want;
  };
  // The first row has sound names but no release A on disk. In the others one name is empty or
  // contains "..", and a bad To is refused as well as a bad From, before anything is written.
  const Case cases[] = {
      {"A", "B", true, "the previous version is no longer on this computer"},
      {"../A", "B", false, "unsafe path \"../A\""},
      {"A", "B/../../x", false, "unsafe path \"B/../../x\""},
      {"", "B", false, "unsafe path \"\""},
  };
  for (const auto& c : cases) {
    Root r;
    if (c.removePrevious) {
      ASSERT_TRUE(RemoveAll(r.l.Release("A")));
    }
    // Taken after release A may have been removed, so that only changes made by the rollback can
    // show up in the comparison.
    auto before = r.tree();
    Pending p = r.record();
    p.From = c.from;
    p.To = c.to;
    auto out = RollbackUpdate(r.l.Root, p);
    ASSERT_TRUE(out.err) << c.from;
    EXPECT_EQ(out.err->Text(), c.want);
    EXPECT_FALSE(out.currentRestored);
    EXPECT_EQ(r.tree(), before) << c.want;
  }
}

TEST(Rollback, ReportsADataFileItCouldNotRestoreAndStillFinishes) {
  Root r;
  // The folder is not empty, so it cannot simply be replaced by a file.
  ASSERT_TRUE(MkdirAll(Join(r.l.Data(), "config.js", "in-the-way")));  // a folder where the file belongs
  auto out = RollbackUpdate(r.l.Root, r.record());
  EXPECT_TRUE(out.currentRestored);
  // An error and a restored current.json can occur together: callers have to look at both, since
  // err alone does not mean that the old version failed to come back.
  ASSERT_TRUE(out.err);
  EXPECT_EQ(r.data("data/bridge.config.json"), r.saved["data/bridge.config.json"]) << "the other files still";
  EXPECT_EQ(ReadFile(r.l.CurrentFile()), r.savedCurrent);
  EXPECT_FALSE(FileExists(r.l.Release("B")));
}

TEST(Rollback, KeepsTheNewReleaseWhenCurrentCannotBeWritten) {
  Root r;
  ASSERT_TRUE(MkdirAll(Join(r.l.Root, "current.json.tmp", "x")));  // the temporary file cannot be made
  std::string live = ReadFile(r.l.CurrentFile());
  auto out = RollbackUpdate(r.l.Root, r.record());
  ASSERT_TRUE(out.err);
  EXPECT_FALSE(out.currentRestored);
  EXPECT_EQ(ReadFile(r.l.CurrentFile()), live);
  // The new release may be deleted only once current.json names the old one; otherwise the live
  // record would point at a missing folder.
  EXPECT_TRUE(FileExists(r.l.Release("B"))) << "the new release stays live";
  // Shows the order of work: data files are put back before current.json is written, and are not
  // undone when that write fails.
  EXPECT_EQ(r.data("data/config.js"), r.saved["data/config.js"]) << "restored data stays restored";
}

TEST(Rollback, RemovesNoReleaseWhenFromAndToAreTheSame) {
  Root r;
  Pending p = r.record();
  // Deleting To without comparing it with From would remove the very release that was just made
  // live. B stays too, as this record does not name it.
  p.To = p.From;
  EXPECT_FALSE(RollbackUpdate(r.l.Root, p).err);
  EXPECT_TRUE(FileExists(r.l.Release("A")));
  EXPECT_TRUE(FileExists(r.l.Release("B")));
}

TEST(Prune, KeepsTheLiveAndThePreviousRelease) {
  Root r;
  WriteFile(Join(r.l.Release("C"), "index.html"), "C");
  // Shares its beginning with the live release B, so names have to be compared whole for this
  // leftover to go.
  WriteFile(Join(r.l.Release("B.staging"), "index.html"), "leftover");
  WriteFile(Join(r.l.Releases(), "notes.txt"), "a file is left");
  PruneReleases(r.l.Root);
  auto names = ListDir(r.l.Releases());
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, (std::vector<std::string>{"A", "B", "notes.txt"}));

  ASSERT_TRUE(RemoveFile(r.l.CurrentFile()));
  // The first pruning removed C, so it is made again. Without current.json nothing tells which
  // release is live, and any deletion could hit it.
  WriteFile(Join(r.l.Release("C"), "index.html"), "C");
  PruneReleases(r.l.Root);
  EXPECT_TRUE(FileExists(r.l.Release("C"))) << "without current.json nothing is removed";
}

}  // namespace
}  // namespace bl
