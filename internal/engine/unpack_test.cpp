// Step 5: unpacking through the staging folder, RELEASE.json, the checks, and what a broken
// entry leaves behind.
#include <filesystem>

#include "internal/base/sha256.h"
#include "internal/core/records.h"
#include "internal/engine/run.h"
#include "internal/engine/testing/testkit.h"
#include "tests/support/std_path.h"

namespace bl::testing {
namespace {

const TestPayload v1;  // 0.8.2-b2026122002
const TestPayload v2("0.9.0", 2027010101);

TEST_F(EngineTest, UnpacksTheRuntimeOfThisMachineType) {
  for (std::string arch : {"win-x64", "win-x86"}) {
    SCOPED_TRACE(arch);
    // The same build is installed in both rounds, so the first round's folder has to go: step 2
    // could otherwise reuse it, and nothing would be unpacked for the second machine type.
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    plat.arch = arch;
    auto r = install(v1);
    ASSERT_TRUE(r.OK) << r.Plain;
    const std::string dir = layout.Release(v1.buildId());
    // Entries 10 and 11 are the two builds of the runtime, and whichever fits the machine lands at
    // the same path, runtime/node.exe. The assertion below stops the test if the payload's order
    // ever shifts.
    const PayloadFile& runtime = arch == "win-x64" ? v1.files[10] : v1.files[11];
    ASSERT_EQ(runtime.arch, arch);
    EXPECT_EQ(ReadFile(Join(dir, "runtime", "node.exe")), runtime.content);
    auto listed = DecodeManifest(ReadFile(Join(dir, "RELEASE.json")));
    ASSERT_TRUE(listed);
    // The unpacking writes just the entries chosen for this machine but encodes the whole
    // manifest, so the list is longer than what lies in the folder.
    EXPECT_EQ(listed->Files.size(), 12u) << "RELEASE.json lists both machine types";
    for (const auto& f : v1.files)
      if (f.arch.empty()) {
        EXPECT_EQ(ReadFile(Join(dir, FromSlash(f.path))), f.content) << f.path;
      }
    EXPECT_FALSE(Exists(dir + ".staging"));
  }
}

TEST_F(EngineTest, RuntimeFilesAreExecutable) {
  if (PathSep() == '\\') GTEST_SKIP() << "Windows keeps only the read-only bit";
  ASSERT_TRUE(install(v1).OK);
  namespace fs = std::filesystem;
  const std::string dir = layout.Release(v1.buildId());
  // Masking with `perms::all` keeps the nine read, write and execute bits and drops set-id and
  // sticky bits. The unpacking gives 0755 to paths that begin with "runtime/" and 0644 to the
  // others.
  auto perms = [&](const std::string& r) { return fs::status(ToPath(Join(dir, FromSlash(r)))).permissions(); };
  EXPECT_EQ(perms("runtime/node.exe") & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(perms("js/app.js") & fs::perms::all, fs::perms(0644));
  EXPECT_EQ(perms("RELEASE.json") & fs::perms::all, fs::perms(0644));
}

TEST_F(EngineTest, LeftoverStagingFolderIsRebuilt) {
  installed(v1);
  const std::string staging = layout.Release(v2.buildId()) + ".staging";
  // No entry lists this file, and the check of the staging folder looks at listed entries alone.
  // If the folder were not cleared first, the file would be renamed into place along with the
  // release.
  WriteFile(Join(staging, "left-over.txt"), "from an interrupted attempt");
  WriteFile(Join(staging, "index.html"), "half written");
  auto r = install(v2);
  ASSERT_TRUE(r.OK) << r.Plain;
  EXPECT_FALSE(Exists(staging));
  EXPECT_FALSE(Exists(Join(layout.Release(v2.buildId()), "left-over.txt")));
  EXPECT_EQ(ReadFile(Join(layout.Release(v2.buildId()), "index.html")), v2.files[6].content);
}

TEST_F(EngineTest, BrokenEntryLeavesNoReleaseFolder) {
  installed(v1);
  const std::string gz = "runtime/win-x64-node.exe.gz";
  std::string good = ReadFile(Join(payloadDir(v2), FromSlash(gz)));
  std::string damaged = good;
  // The first 20 bytes, which include gzip's fixed 10-byte header, and the last 8, its CRC-32 and
  // length, stay as they were, so the stream still opens as gzip and the damage lies between them.
  // XOR with a non-zero value changes each byte it touches. The data must be longer than 8 bytes,
  // or the unsigned subtraction would wrap.
  for (size_t i = 20; i < damaged.size() - 8; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
  struct Case {
    const char* name;
    std::string src;
    std::string bytes;
    const char* plain;
  } cases[] = {
      {"damaged gzip data", gz, damaged, "The new version could not be unpacked correctly."},
      {"bytes that differ from the list", "app/js/app.js", "console.log('other');",
       "The new version could not be unpacked correctly."},
  };
  // Both cases end in the same message because both fail inside `unpack`. The replaced script is
  // copied out without an error, and its digest is refused by `checkWritten` on the staging
  // folder, before the rename.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTree tree(payload(v2));
    tree.replaceFrom(c.src, 2, c.bytes);  // the payload check sees the good file
    engine::Options o = options(tree);
    // No room for the payload check's copies, so the unpacking reads the payload again.
    o.ScratchDir = tmp / "no-such-folder";
    auto r = engine::Install({}, o);
    EXPECT_FALSE(r.OK);
    EXPECT_TRUE(r.RolledBack);
    EXPECT_EQ(r.Plain, std::string(c.plain) +
                           " Nothing has been lost: your previous working version has been restored. Your settings and "
                           "saved data are as they were.");
    EXPECT_FALSE(Exists(layout.Release(v2.buildId())));
    // On an error `unpack` returns with its staging folder still there, so this holds only if the
    // handling of the failed install removes it.
    EXPECT_FALSE(Exists(layout.Release(v2.buildId()) + ".staging"));
    EXPECT_EQ(ReadCurrent(root)->Release, v1.buildId());
  }
}

TEST_F(EngineTest, CompressedRuntimeIsUnpackedFromTheCopyThePayloadCheckMade) {
  // The runtime is inflated once: the unpacking writes the bytes the payload check inflated
  // and checked, whatever a later read of the payload would give.
  installed(v1);
  const std::string gz = "runtime/win-x64-node.exe.gz";
  ScriptedTree tree(payload(v2));
  tree.replaceFrom(gz, 2, "not gzip at all");
  auto r = engine::Install({}, options(tree));
  ASSERT_TRUE(r.OK) << r.Plain;
  // The one opening belongs to the payload check. The unpacking rewinds the kept copy instead; a
  // second opening would have got the bytes that are not gzip.
  EXPECT_EQ(tree.opens(gz), 1);
  EXPECT_EQ(ReadFile(Join(layout.Release(v2.buildId()), "runtime", "node.exe")), v2.files[10].content);
}

TEST_F(EngineTest, ReleaseCheckedAgainAfterItIsInPlace) {
  // A reused installed copy is not unpacked, but still checked: a file that changes after
  // step 2 found the folder intact fails the safety check.
  installed(v2);
  plat.onStopEverything = [&](const Layout& l) {
    // The count limits the change to the first stop, so a later one, such as during a roll-back,
    // does not write the file again. As `unpack` is skipped for a reused copy, `writtenTo` does
    // not name it and `verifyRelease` compares the folder's contents with the list.
    if (plat.count("StopEverything") == 1) WriteFile(Join(l.Release(v2.buildId()), "css", "app.css"), "changed");
  };
  auto r = install(v2);
  EXPECT_FALSE(r.OK);
  // `rfind` from position 0 tests the beginning alone; the rest of the message is left open.
  EXPECT_EQ(r.Plain.rfind("The new version did not pass its safety check. Nothing has been lost", 0), 0u) << r.Plain;
  EXPECT_TRUE(logHas("ERROR The new version did not pass its safety check. (css/app.css does not match its checksum)"));
  EXPECT_TRUE(Exists(layout.Release(v2.buildId()))) << "the installed release is never removed by its own repair";
}

// The checks of the staged and the finished folder against what the unpacking wrote: a file
// still as written is taken at its word, any other is read again.
TEST(CheckWritten, TakesAFileAsWrittenAndReadsAnyOtherAgain) {
  ScratchDir d;
  const std::string dir = d / "release";
  const std::string good = "the installed bytes";
  // Same length as `good`, so a comparison of sizes cannot tell the two apart.
  const std::string bad = std::string(good.size(), '?');
  const FileEntry entry{.Path = "js/app.js", .Size = int64_t(good.size()), .SHA256 = SHA256Hex(good)};
  const std::string path = Join(dir, "js", "app.js");
  // Renaming a second file over `path` changes which file stands there, even when the bytes are
  // equal.
  auto rewrite = [&](const std::string& bytes) {  // another file in its place
    WriteFile(d / "new", bytes);
    ASSERT_TRUE(RenameOnce(d / "new", path));
  };
  auto sameFileNow = [&](WrittenFile& w) { w.id = *IdentityOf(path); };
  struct Case {
    const char* name;
    bool settled;                               // looked at before: the second look
    std::function<void(WrittenFile&)> change;  // after `good` was written and seen
    std::string err;                            // empty: passes
  } cases[] = {
      {"first look, as written", false, [](WrittenFile&) {}, ""},
      {"second look, as at the first", true, [](WrittenFile&) {}, ""},
      {"first look, times moved since the writer saw it (closing does that on Windows)", false,
       [](WrittenFile& w) { w.id.modified -= 1; }, ""},
      {"second look, times moved since the first: read again, the right bytes", true,
       [](WrittenFile& w) { w.id.modified -= 1; }, ""},
      {"a file taken at its word is not read",
       true,
       [&](WrittenFile& w) {
         WriteFile(path, bad);  // then recorded as seen: only the record is compared
         // The recorded digest is still that of `good`, so reading the file would fail the check;
         // passing shows that it was not read.
         sameFileNow(w);
       },
       ""},
      {"the bytes written had another digest", false, [](WrittenFile& w) { w.digest = SHA256Hex("other"); },
       "js/app.js does not match its checksum"},
      {"fewer bytes written", true, [](WrittenFile& w) { w.bytes -= 1; }, "js/app.js does not match its checksum"},
      {"first look, replaced by a file with the same bytes", false, [&](WrittenFile&) { rewrite(good); }, ""},
      {"second look, replaced by a file with the same bytes", true, [&](WrittenFile&) { rewrite(good); }, ""},
      {"first look, replaced by other bytes of the same size", false, [&](WrittenFile&) { rewrite(bad); },
       "js/app.js does not match its checksum"},
      {"second look, replaced by other bytes of the same size", true, [&](WrittenFile&) { rewrite(bad); },
       "js/app.js does not match its checksum"},
      {"never seen, the right bytes", false, [](WrittenFile& w) { w.id = FileIdentity{}; }, ""},
      {"never seen, other bytes", false,
       [&](WrittenFile& w) {
         // An empty identity has size -1, which `checkWritten` takes as not seen, so the digest of
         // the bytes decides.
         w.id = FileIdentity{};
         WriteFile(path, bad);
       },
       "js/app.js does not match its checksum"},
      {"gone", true, [&](WrittenFile&) { ASSERT_TRUE(RemoveFile(path)); }, "js/app.js is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases leave other bytes or no file at all behind, so each starts from `good` again.
    WriteFile(path, good);
    std::map<std::string, WrittenFile> written{{entry.Path, WrittenFile{entry.SHA256, entry.Size, {}, c.settled}}};
    WrittenFile& w = written[entry.Path];
    // The identity must be recorded before `change` runs, since it would otherwise overwrite what
    // the case altered.
    sameFileNow(w);
    c.change(w);
    auto r = checkWritten(dir, {entry}, written);
    if (!c.err.empty()) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().Text(), c.err);
      continue;
    }
    ASSERT_TRUE(r) << r.error().Text();
    // What this look saw is what the next one goes by.
    auto now = IdentityOf(path);
    ASSERT_TRUE(now);
    // `w` refers to the map's own record, so it shows which way the check went. With `modified`
    // one less, a first look still finds the same file and size and settles the record; a second
    // look wants full equality, reads the bytes and leaves the record unsettled.
    if (w.settled) {
      EXPECT_EQ(w.id, *now);
    } else {
      EXPECT_EQ(w.id.size, -1) << "read again: the next look reads it again too";
    }
  }
}

TEST(CheckWritten, OfSeveralFailuresTheFirstListedIsReported) {
  ScratchDir tmp;
  const std::string d = tmp / "r";
  std::vector<FileEntry> entries;
  std::map<std::string, WrittenFile> written;
  for (int i = 0; i < 12; ++i) {
    const std::string rel = "f" + std::to_string(i) + ".txt", bytes = "file " + std::to_string(i);
    WriteFile(Join(d, rel), bytes);
    entries.push_back({.Path = rel, .Size = int64_t(bytes.size()), .SHA256 = SHA256Hex(bytes)});
    // Recorded as settled with the identity just taken, so the check below goes by identity alone
    // until a file is touched.
    written[rel] = WrittenFile{SHA256Hex(bytes), int64_t(bytes.size()), *IdentityOf(Join(d, rel)), true};
  }
  EXPECT_TRUE(checkWritten(d, entries, written));
  ASSERT_TRUE(RemoveFile(Join(d, "f9.txt")));
  // "file X" has six bytes like "file 4", so the digest has to find the difference.
  WriteFile(tmp / "other", "file X");
  ASSERT_TRUE(RenameOnce(tmp / "other", Join(d, "f4.txt")));
  auto r = checkWritten(d, entries, written);
  ASSERT_FALSE(r);
  // The files are checked at the same time, but each error goes into its entry's own slot and the
  // slots are read in list order: 4 comes before 9, whichever finished first.
  EXPECT_EQ(r.error().Text(), "f4.txt does not match its checksum");
  // Checked alone, f9.txt shows that its failure was real and merely hidden behind f4.txt. Records
  // in `written` for files outside the list are ignored.
  auto missing = checkWritten(d, {entries[9]}, written);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "f9.txt is missing");
}

}  // namespace
}  // namespace bl::testing
