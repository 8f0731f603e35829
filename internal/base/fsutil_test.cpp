// The file primitives on whichever system runs the test program: natively on Linux, and
// under Wine in the Windows build. Test paths are written with "/" and made native.
#include "internal/base/fsutil.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/base/abspath.h"
#include "internal/base/path.h"
#include "internal/base/sha256.h"
#include "internal/base/stream.h"
#include "internal/base/testing/folder_link.h"
#include "tests/support/bytes.h"
#include "tests/support/scratch.h"
#include "tests/support/std_path.h"

namespace bl {

namespace {

using testing::PatternBytes;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Each test that touches the disk builds its own small tree in a scratch folder, runs one
// primitive on it and then reads the result back, partly through neighbouring primitives. The
// purely lexical rules are checked from tables of paths without making any file. ASSERT guards the
// steps that later lines rely on, EXPECT the independent findings. The permission question asked
// here goes to the standard library instead of the code under test, and a status that cannot be
// read counts as not writable.
bool writable(const std::string& path) {
  std::error_code ec;
  auto st = std::filesystem::status(ToPath(path), ec);
  return !ec && (st.permissions() & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
}

TEST(CopyFile, CopiesEveryByteAndCreatesTheParents) {
  // The sizes sit around the edges of a buffered loop: nothing, one byte, one short of a full
  // buffer, exactly full, and two full buffers with a rest of 7 bytes.
  for (size_t size : {size_t{0}, size_t{1}, kStreamBuffer - 1, kStreamBuffer, 2 * kStreamBuffer + 7}) {
    SCOPED_TRACE(size);
    ScratchDir d;
    const std::string bytes = PatternBytes(size);
    WriteFile(d / "src.bin", bytes);
    auto r = CopyFile(d / "src.bin", d / "deep/er/copy.bin");
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_EQ(ReadFile(d / "deep/er/copy.bin"), bytes);
  }
}

TEST(CopyFile, ReplacesALongerDestinationWhole) {
  ScratchDir d;
  WriteFile(d / "src", "new");
  WriteFile(d / "dst", "an older and much longer text");
  ASSERT_TRUE(CopyFile(d / "src", d / "dst"));
  // The old text has 29 bytes and the new one 3, so a copy that wrote over the file without
  // cutting it would leave 26 old bytes behind "new".
  EXPECT_EQ(ReadFile(d / "dst"), "new");
}

TEST(CopyFile, ReadOnlySourceGivesAWritableCopy) {
  ScratchDir d;
  WriteFile(d / "settings.json", "{}");
  ASSERT_TRUE(SetWritable(d / "settings.json", false));
  // Without this check the test would also pass if the source had never become read-only.
  ASSERT_FALSE(writable(d / "settings.json"));
  auto r = CopyFile(d / "settings.json", d / "copy/settings.json");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_TRUE(writable(d / "copy/settings.json"));
  EXPECT_FALSE(writable(d / "settings.json")) << "the source is left as it was";
  // A writable copy can be replaced by the next copy, which a read-only one could not be
  // on Windows.
  WriteFile(d / "newer.json", "{\"a\":1}");
  ASSERT_TRUE(CopyFile(d / "newer.json", d / "copy/settings.json"));
  EXPECT_EQ(ReadFile(d / "copy/settings.json"), "{\"a\":1}");
}

TEST(CopyFile, MissingSourceFailsBeforeMakingAnything) {
  ScratchDir d;
  auto r = CopyFile(d / "absent", d / "out/copy");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().NotFound()) << r.error().Text();
  EXPECT_NE(r.error().Text().find(d / "absent"), std::string::npos) << r.error().Text();
  // The parent folder must not appear either, so the source has to be opened before the
  // destination's parents are made.
  EXPECT_FALSE(Exists(d / "out"));
}

TEST(CopyFile, LetsGoOfTheSourceEvenWhenTheCopyFails) {
  ScratchDir d;
  WriteFile(d / "src", "x");
  ASSERT_TRUE(MkdirAll(d / "dst"));  // a folder where the copy should go
  // The source is readable and the failure comes from the destination, which is the path on which
  // an open source could be forgotten.
  ASSERT_FALSE(CopyFile(d / "src", d / "dst"));
  // Windows keeps a removed file as "delete pending" while a handle is open, so making it
  // again would fail if the source had been left open.
  ASSERT_TRUE(RemoveFile(d / "src"));
  WriteFile(d / "src", "y");
  EXPECT_EQ(ReadFile(d / "src"), "y");
}

TEST(SameBytes, IsTrueExactlyForEqualReadableFiles) {
  ScratchDir d;
  WriteFile(d / "abc", "abc");
  WriteFile(d / "abc2", "abc");
  WriteFile(d / "abd", "abd");
  WriteFile(d / "abcd", "abcd");
  WriteFile(d / "empty", "");
  WriteFile(d / "empty2", "");
  WriteFile(d / "big", PatternBytes(300000));
  WriteFile(d / "big2", PatternBytes(300000));
  std::string changed = PatternBytes(300000);
  // One bit of the very last byte differs while the sizes agree, so only a comparison that reaches
  // the end tells the two files apart.
  changed[299999] ^= 1;
  WriteFile(d / "bigx", changed);
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"abc", "abc2", true},   {"abc", "abd", false},    {"abc", "abcd", false}, {"empty", "empty2", true},
      {"empty", "abc", false}, {"abc", "absent", false}, {"absent", "absent2", false},
      {"big", "big2", true},   {"big", "bigx", false},
  };
  // Two absent files count as different: a failed read must not look like an empty file, although
  // two files that really are empty are the same.
  for (const auto& c : cases) EXPECT_EQ(SameBytes(d / c.a, d / c.b), c.same) << c.a << " vs " << c.b;
}

TEST(CopyTree, ListsWhatItCopiedInByteOrderWithSlashes) {
  ScratchDir d;
  WriteFile(d / "src/a.txt", "1");
  WriteFile(d / "src/B.txt", "2");
  WriteFile(d / "src/a/b.txt", "3");
  WriteFile(d / "src/a/c/d.txt", "4");
  WriteFile(d / "src/runtime/node.exe", PatternBytes(kStreamBuffer + 3));
  ASSERT_TRUE(MkdirAll(d / "src/empty"));
  auto r = CopyTree(d / "src", d / "dst");
  ASSERT_FALSE(r.err) << r.err->Text();
  // This is not the order of the walk, which enters folder "a" before it reaches "a.txt" and so
  // copies a/b.txt first. The list is sorted afterwards on whole paths, where "." (0x2E) comes
  // before "/" (0x2F).
  const std::vector<std::string> want = {"B.txt", "a.txt", "a/b.txt", "a/c/d.txt", "runtime/node.exe"};
  EXPECT_EQ(r.copied, want);
  for (const auto& rel : want) EXPECT_TRUE(SameBytes(d / ("src/" + rel), d / ("dst/" + rel))) << rel;
  EXPECT_TRUE(IsDir(d / "dst/empty")) << "folders are made even when empty";
}

TEST(CopyTree, StopsAtTheFirstFailureAndReturnsWhatWasCopied) {
  ScratchDir d;
  WriteFile(d / "src/a.txt", "1");
  WriteFile(d / "src/b.txt", "2");
  WriteFile(d / "src/c.txt", "3");
  // The names are walked in order, so a.txt is already copied when b.txt fails, and c.txt is never
  // reached.
  ASSERT_TRUE(MkdirAll(d / "dst/b.txt"));  // b.txt cannot be copied over a folder
  auto r = CopyTree(d / "src", d / "dst");
  ASSERT_TRUE(r.err);
  EXPECT_NE(r.err->Text().find("b.txt"), std::string::npos) << r.err->Text();
  EXPECT_EQ(r.copied, std::vector<std::string>{"a.txt"});
  EXPECT_FALSE(Exists(d / "dst/c.txt")) << "the walk stops at the failure";
}

TEST(CopyTree, MissingSourceIsTheWalksErrorAndMakesNoCopy) {
  ScratchDir d;
  auto r = CopyTree(d / "absent", d / "dst");
  ASSERT_TRUE(r.err);
  EXPECT_TRUE(r.err->NotFound()) << r.err->Text();
  EXPECT_TRUE(r.copied.empty());
  // Folders are normally made even when empty, so this holds only if the source is read before the
  // destination is created.
  EXPECT_FALSE(Exists(d / "dst"));
}

TEST(CopyTree, SkipsLinksToFolders) {
  ScratchDir d;
  WriteFile(d / "outside/secret.txt", "not part of the tree");
  WriteFile(d / "src/a/b.txt", "1");
  FolderLink link = MakeFolderLink(d / "outside", d / "src/a/link");
  if (!link.whyNot.empty()) GTEST_SKIP() << link.whyNot;
  auto r = CopyTree(d / "src", d / "dst");
  ASSERT_FALSE(r.err) << r.err->Text();
  EXPECT_EQ(r.copied, std::vector<std::string>{"a/b.txt"});
  // The returned list names files only, so a link or an empty folder left in the destination would
  // show up only here.
  EXPECT_FALSE(Exists(d / "dst/a/link"));
}

TEST(CopyTree, LeavesTheFlushesToALaterListWhenGivenOne) {
  // More files than the list holds open at once, so that some are flushed on the way.
  ScratchDir d;
  const size_t n = FlushLater::kHeld + 9;
  // Every file has its own length, 100 + i bytes, so contents that ended up under the wrong name
  // would be noticed.
  for (size_t i = 0; i < n; ++i) WriteFile(d / ("src/f" + std::to_string(i)), PatternBytes(100 + i));
  FlushLater later;
  CopyTreeResult r = CopyTree(d / "src", d / "dst", &later);
  ASSERT_FALSE(r.err) << r.err->Text();
  ASSERT_EQ(r.copied.size(), n);
  // The flush and the close were left to the list, so the copies count as finished only after this
  // call; the contents are read back after it.
  ASSERT_TRUE(later.FlushAll());
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(ReadFile(d / ("dst/f" + std::to_string(i))), PatternBytes(100 + i)) << i;
  EXPECT_TRUE(later.FlushAll()) << "nothing left to flush";
}

TEST(CompareTrees, ReportsTheFirstEntryThatIsMissingOrDiffers) {
  ScratchDir d;
  WriteFile(d / "tree/css/app.css", "body{}");
  WriteFile(d / "tree/index.html", "<html>");
  WriteFile(d / "tree/not-listed.txt", "ignored");
  const std::string css = SHA256Hex("body{}"), html = SHA256Hex("<html>");
  // The map is checked in key order: in the "missing file" case css/app.css passes first and
  // js/app.js then fails. Its digest there does not matter, since the file cannot be opened.
  struct Case {
    const char* name;
    std::map<std::string, std::string> want;
    std::string err;  // "" for success
  } cases[] = {
      {"empty map", {}, ""},
      {"all match", {{"css/app.css", css}, {"index.html", html}}, ""},
      {"missing file", {{"css/app.css", css}, {"js/app.js", html}}, "js/app.js is missing"},
      {"wrong digest", {{"index.html", css}}, "index.html does not match its checksum"},
      {"a folder is not a file", {{"css", css}}, "css is missing"},
  };
  for (const auto& c : cases) {
    auto r = CompareTrees(d / "tree", c.want);
    // ErrText writes success as "<nil>", which the table spells as an empty string.
    EXPECT_EQ(ErrText(r), c.err.empty() ? "<nil>" : c.err) << c.name;
  }
  EXPECT_TRUE(CompareTrees(d / "absent", {})) << "an empty map needs no folder";
}

TEST(RemoveAll, RemovesATreeReadOnlyFilesAndAll) {
  ScratchDir d;
  WriteFile(d / "tree/a/b/c.txt", "1");
  WriteFile(d / "tree/a/ro.txt", "2");
  WriteFile(d / "tree/top.txt", "3");
  ASSERT_TRUE(SetWritable(d / "tree/a/ro.txt", false));
  int sleeps = 0;
  RemovePolicy p;
  // The replaced sleep only counts, so the test does not wait, and a count of zero shows that no
  // second attempt was needed.
  p.sleep = [&](std::chrono::milliseconds) { ++sleeps; };
  auto r = RemoveAll(d / "tree", p);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_FALSE(Exists(d / "tree"));
  EXPECT_EQ(sleeps, 0) << "removed at the first attempt";
}

TEST(RemoveAll, AbsentPathOrSingleFile) {
  ScratchDir d;
  int sleeps = 0;
  RemovePolicy p;
  p.sleep = [&](std::chrono::milliseconds) { ++sleeps; };
  EXPECT_TRUE(RemoveAll(d / "absent", p));
  // Here the parent is absent too, which Windows reports with a different error code than an
  // absent file in an existing folder; both must count as removed.
  EXPECT_TRUE(RemoveAll(d / "absent/deeper", p));
  WriteFile(d / "one.txt", "1");
  EXPECT_TRUE(RemoveAll(d / "one.txt", p));
  EXPECT_FALSE(Exists(d / "one.txt"));
  EXPECT_EQ(sleeps, 0);
}

TEST(RemoveAll, RemovesLinksWithoutFollowingThem) {
  ScratchDir d;
  WriteFile(d / "keep/precious.txt", "venue data");
  WriteFile(d / "tree/x.txt", "1");
  FolderLink link = MakeFolderLink(d / "keep", d / "tree/link");
  if (!link.whyNot.empty()) GTEST_SKIP() << link.whyNot;
  RemovePolicy p;
  p.sleep = [](std::chrono::milliseconds) {};
  auto r = RemoveAll(d / "tree", p);
  // This is checked before the result of the removal, because the target must survive whether or
  // not the link itself could be removed.
  EXPECT_EQ(ReadFile(d / "keep/precious.txt"), "venue data") << "nothing is removed through a link";
  EXPECT_FALSE(Exists(d / "tree/x.txt"));
  // Where the system cannot remove such a link, the removal has to fail and name it, yet x.txt
  // beside it is gone, since an attempt carries on past an entry that fails.
  if (link.removable) {
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_FALSE(Exists(d / "tree"));
  } else {
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().Text().find("link"), std::string::npos) << r.error().Text();
  }
}

// Cases written with "/"; made native before the call.
TEST(CanonicalPath, GivesEverySpellingOfAFolderOneName) {
  ScratchDir d;
  ASSERT_TRUE(MkdirAll(d / "real/sub"));
  // The scratch folder's own path may lead through a link, so the expected names are built from
  // this canonical form and not from the scratch path.
  const std::string real = *CanonicalPath(d / "real");
  EXPECT_EQ(*AbsolutePath(real), real) << "absolute and clean";
  struct Case {
    std::string spelling, want;
  } cases[] = {
      {d / "real/sub", Join(real, "sub")},
      {d / "real/sub/./../sub", Join(real, "sub")},
      {d / "real//sub/", Join(real, "sub")},
      {d / "real/sub/new/deeper", Join(real, "sub", "new", "deeper")},  // not made yet
  };
  for (const auto& c : cases) EXPECT_EQ(*CanonicalPath(c.spelling), c.want) << c.spelling;
  EXPECT_FALSE(CanonicalPath(""));

  FolderLink link = MakeFolderLink(d / "real", d / "link");
  if (!link.whyNot.empty()) GTEST_SKIP() << link.whyNot;
  EXPECT_EQ(*CanonicalPath(d / "link"), real) << "a link is its target";
  // The link is resolved although the end of the path does not exist: the existing part is made
  // canonical and the remaining names are appended.
  EXPECT_EQ(*CanonicalPath(d / "link/sub/new"), Join(real, "sub", "new"));
}

TEST(IsUnder, DecidesLexicallyIgnoringLetterCase) {
  // Whole elements count, not text: "/R/backups2/x" begins with the letters of the base but lies
  // beside it. Paths are cleaned first, so "/R/backups/x/.." becomes the base itself and is
  // refused. The base "/" already ends in a separator, so a second one must not be expected after
  // it.
  struct Case {
    const char* base;
    const char* path;
    bool under;
  } cases[] = {
      {"/R/backups", "/R/backups/x", true},
      {"/R/backups", "/r/BACKUPS/x", true},
      {"/R/backups/", "/R/backups/x/y/", true},
      {"/R/backups", "/R/backups/./x", true},
      {"/R/backups", "/R/backups/x/../y", true},
      {"/R/backups", "/R/backups", false},
      {"/R/backups", "/R/backups/", false},
      {"/R/backups", "/R/backups/x/..", false},
      {"/R/backups", "/R/data", false},
      {"/R/backups", "/R/backups2/x", false},
      {"/R/backups", "/R/backups/../data", false},
      {"/R/backups", "/R/backups/..x", false},
      {"/R/backups", "/R", false},
      {"/R/backups", "R/backups/x", false},
      {"R/backups", "R/backups/x", true},
      {"R/backups", "/R/backups/x", false},
      {"/", "/R", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsUnder(FromSlash(c.base), FromSlash(c.path)), c.under) << c.base << " / " << c.path;
}

TEST(SamePath, DecidesLexicallyIgnoringLetterCase) {
  // Cleaning removes a trailing "/", "." and "x/..", so those spellings are equal. A child, a
  // parent or a longer name is a different place, and so is the same name with and without a
  // leading "/".
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"/R/EPOS", "/R/EPOS", true},       {"/R/EPOS", "/r/epos/", true},    {"/R/EPOS", "/R/x/../EPOS", true},
      {"/R/EPOS", "/R/./EPOS", true},     {"/R/EPOS", "/R/EPOS2", false},   {"/R/EPOS", "/R/EPOS/x", false},
      {"/R/EPOS", "/R", false},           {"/R/EPOS", "R/EPOS", false},     {"R/EPOS", "R/EPOS", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SamePath(FromSlash(c.a), FromSlash(c.b)), c.same) << c.a << " / " << c.b;
}

TEST(SafeRel, AcceptsOnlyPlainRelativePaths) {
  // Dots are refused only when they make up a whole element, so "..x", "a/..b" and "x.." pass.
  // IsUnder is stricter and turns away a child named "..x".
  for (const char* ok : {"css/app.css", "runtime/node.exe", "a", "a/b/c", "..x", "a/..b", "x..", "a b/c"})
    EXPECT_TRUE(SafeRel(ok)) << ok;
  // The backslash and the colon are refused on every system, also where they are ordinary
  // characters in a file name, so a path gets the same answer everywhere.
  for (const char* bad :
       {"", "/x", "/", "C:x", "c:/x", "a:b", "a\\b", "\\x", "a//b", "a/", "./a", "a/./b", "a/.", "a/../b", "..",
        ".", "../a"}) {
    auto r = SafeRel(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().Text(), "unsafe path " + Quote(bad));
  }
  // The expected text is written out here because the loop above builds its own with Quote: the
  // single backslash of the path appears doubled between the quotes.
  EXPECT_EQ(SafeRel("a\\b").error().Text(), "unsafe path \"a\\\\b\"");
}

TEST(Exists, IsTrueForWhatIsThere) {
  ScratchDir d;
  WriteFile(d / "f", "1");
  EXPECT_TRUE(Exists(d / "f"));
  EXPECT_TRUE(Exists(d.path()));
  EXPECT_FALSE(Exists(d / "absent"));
  // POSIX answers this with "not a directory" instead of "no such file"; Exists makes no
  // difference between the two.
  EXPECT_FALSE(Exists(d / "f/below-a-file"));
  EXPECT_TRUE(FileStatus(d / "f"));
  auto absent = FileStatus(d / "absent");
  ASSERT_FALSE(absent);
  EXPECT_TRUE(absent.error().NotFound()) << absent.error().Text();
  // Searching backwards from position 0 can only match at the start, so this tests the beginning
  // of the message and leaves the system's own reason open.
  EXPECT_EQ(absent.error().Text().rfind("stat(" + (d / "absent") + "): ", 0), 0u) << absent.error().Text();
}

TEST(Helpers, FoldersAndFiles) {
  ScratchDir d;
  ASSERT_TRUE(MkdirAll(d / "a/b/c"));
  EXPECT_TRUE(IsDir(d / "a/b/c"));
  EXPECT_TRUE(MkdirAll(d / "a/b")) << "an existing folder is fine";
  WriteFile(d / "a/file", "12345");
  // An existing entry is acceptable only if it is a folder, so "already exists" alone must not be
  // taken for success.
  EXPECT_FALSE(MkdirAll(d / "a/file")) << "a file is not a folder";
  EXPECT_FALSE(MkdirAll(d / "a/file/x"));
  EXPECT_FALSE(IsDir(d / "a/file"));

  EXPECT_EQ(FileSize(d / "a/file").value_or(-1), 5);
  EXPECT_FALSE(FileSize(d / "absent"));
  EXPECT_EQ(ReadAll(d / "a/file").value_or(""), "12345");
  WriteFile(d / "big", PatternBytes(200000));
  EXPECT_EQ(ReadAll(d / "big").value_or(""), PatternBytes(200000));
  EXPECT_TRUE(ReadAll(d / "absent").error().NotFound());

  WriteFile(d / "list/b", "");
  WriteFile(d / "list/C", "");
  WriteFile(d / "list/a.txt", "");
  ASSERT_TRUE(MkdirAll(d / "list/a"));
  // Capitals sort before small letters, and "a" comes before "a.txt" because it is a prefix of it.
  // Folders are listed along with files.
  EXPECT_EQ(ListDir(d / "list").value_or(std::vector<std::string>{}),
            (std::vector<std::string>{"C", "a", "a.txt", "b"}));
  EXPECT_FALSE(ListDir(d / "absent"));

  auto gone = RemoveFile(d / "absent");
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error().NotFound()) << gone.error().Text();
  // The folder still holds "c" at this point, so the order matters: this must fail before the next
  // line empties it.
  EXPECT_FALSE(RemoveFile(d / "a/b")) << "a folder that is not empty stays";
  EXPECT_TRUE(RemoveFile(d / "a/b/c"));
  EXPECT_FALSE(Exists(d / "a/b/c"));
  // On POSIX the right to remove a file comes from its folder, not from its own mode; on Windows
  // the read-only attribute has to be dealt with first.
  ASSERT_TRUE(SetWritable(d / "a/file", false));
  EXPECT_TRUE(RemoveFile(d / "a/file")) << "read-only files are removed too";
  EXPECT_FALSE(Exists(d / "a/file"));
}

TEST(Helpers, SetWritableTogglesOwnerWrite) {
  ScratchDir d;
  WriteFile(d / "f", "1");
  ASSERT_TRUE(SetWritable(d / "f", false));
  EXPECT_FALSE(writable(d / "f"));
  ASSERT_TRUE(SetWritable(d / "f", true));
  EXPECT_TRUE(writable(d / "f"));
  EXPECT_FALSE(SetWritable(d / "absent", true));
}

}  // namespace
}  // namespace bl
