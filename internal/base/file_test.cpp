// The file layer under records, the logs, atomic writes, copies and the payload: what an open
// file tells about itself, and errors that keep the system's code.
#include "internal/base/file.h"

#include <gtest/gtest.h>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "tests/support/bytes.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::PatternBytes;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Runs the same five-byte file through both modes: Size must not depend on the read-only mark,
// while Perms must follow it.
TEST(File, AnOpenFileGivesItsSizeAndOwnerWrite) {
  ScratchDir d;
  WriteFile(d / "f.txt", "hello");
  for (bool writable : {true, false}) {
    ASSERT_TRUE(SetWritable(d / "f.txt", writable));
    auto h = File::OpenRead(d / "f.txt");
    ASSERT_TRUE(h) << h.error().Text();
    // Size and Perms ask the open handle, so both are taken before the close. The results are
    // checked afterwards.
    auto size = h->Size();
    auto perms = h->Perms();
    EXPECT_TRUE(h->CloseChecked());
    ASSERT_TRUE(size) << size.error().Text();
    ASSERT_TRUE(perms) << perms.error().Text();
    EXPECT_EQ(*size, 5);
    // Only the owner-write bit is compared, because the other bits differ between systems: on
    // Windows Perms gives 0666 or 0444. The inner parentheses are needed, since != binds tighter
    // than &.
    EXPECT_EQ((*perms & 0200) != 0, writable) << std::oct << *perms;
  }
}

// The missing owner-write bit binds later opens, not the handle that made the file: that one still
// writes, syncs and closes normally.
TEST(File, CreateWithoutOwnerWriteMakesAReadOnlyFile) {
  ScratchDir d;
  for (auto share : {Share::kReaders, Share::kAll}) {
    // Each share mode gets its own name, because the first pass leaves a read-only file behind and
    // creating over it could be refused.
    const std::string path = d / (share == Share::kAll ? "all.txt" : "readers.txt");
    auto h = File::Create(path, 0444, share);
    ASSERT_TRUE(h) << h.error().Text();
    EXPECT_TRUE(h->WriteAll("x"));
    EXPECT_TRUE(h->Sync());
    EXPECT_TRUE(h->CloseChecked());
    EXPECT_EQ(ReadFile(path), "x");
    auto r = File::OpenRead(path);
    ASSERT_TRUE(r) << r.error().Text();
    auto perms = r->Perms();
    r->Close();
    ASSERT_TRUE(perms) << perms.error().Text();
    EXPECT_EQ(*perms & 0200, 0) << path << ": " << std::oct << *perms;
  }
}

// Callers tell a missing file from other failures by NotFound(), so the system's code has to
// survive the wrapping in step and path.
TEST(File, ErrorsNameTheStepAndThePathAndKeepTheSystemsCode) {
  ScratchDir d;
  const std::string absent = d / "absent.json";
  auto h = File::OpenRead(absent);
  ASSERT_FALSE(h);
  EXPECT_TRUE(h.error().NotFound()) << h.error().Text();
  // rfind with position 0 can only match at the very start, so this is a "starts with" check. The
  // rest of the text is the system's own message and is left open.
  EXPECT_EQ(h.error().Text().rfind("open(" + absent + "): ", 0), 0u) << h.error().Text();

  auto whole = ReadAll(absent);
  ASSERT_FALSE(whole);
  EXPECT_TRUE(whole.error().NotFound()) << whole.error().Text();
  // ReadAll passes the open error on as it is, without a second prefix of its own.
  EXPECT_EQ(whole.error().Text(), h.error().Text());

  // Create makes no folders: a missing parent comes back as NotFound, just like a missing file
  // does for OpenRead.
  auto created = File::Create(d / "no/such/folder/x", 0644, Share::kAll);
  ASSERT_FALSE(created);
  EXPECT_TRUE(created.error().NotFound()) << created.error().Text();
  EXPECT_EQ(created.error().Text().rfind("open(" + (d / "no/such/folder/x") + "): ", 0), 0u);
}

TEST(File, ReadAllGivesEveryByteAcrossItsBuffer) {
  ScratchDir d;
  // An odd length cannot be a whole number of even-sized buffers, so the last read is a partial
  // one.
  const std::string bytes = PatternBytes(200001);
  WriteFile(d / "big.bin", bytes);
  WriteFile(d / "empty", "");
  auto big = ReadAll(d / "big.bin");
  ASSERT_TRUE(big) << big.error().Text();
  EXPECT_EQ(*big, bytes);
  // An empty file is a success with no bytes, which callers must be able to tell from a missing
  // one.
  auto empty = ReadAll(d / "empty");
  ASSERT_TRUE(empty) << empty.error().Text();
  EXPECT_EQ(*empty, "");
}

// A name that is not valid UTF-8 (from a damaged record, say) is still a name: it never
// throws on its way to the system, and the same bytes find the same file again.
TEST(File, ANameThatIsNotUtf8StillReachesTheSystem) {
  ScratchDir d;
  const std::string path = Join(d.path(), "damaged-\xff\xfe.json");  // no std::filesystem on the way
  // Asked for before it exists, the name must give a plain NotFound. A conversion error or an
  // exception here would mean that it never reached the system.
  auto absent = File::OpenRead(path);
  ASSERT_FALSE(absent);
  EXPECT_TRUE(absent.error().NotFound()) << absent.error().Text();
  auto h = File::Create(path, 0644);
  ASSERT_TRUE(h) << h.error().Text();
  ASSERT_TRUE(h->WriteAll("{}"));
  ASSERT_TRUE(h->CloseChecked());
  auto whole = ReadAll(path);
  ASSERT_TRUE(whole) << whole.error().Text();
  EXPECT_EQ(*whole, "{}");
  // The rename has to turn the damaged bytes into the same system name that Create and ReadAll
  // used, or it would not find the file.
  EXPECT_TRUE(RenameOnce(path, d / "repaired.json"));
  EXPECT_EQ(ReadFile(d / "repaired.json"), "{}");
}

TEST(File, WritesThenClosesOnceAndReportsItsSize) {
  ScratchDir d;
  const std::string path = d / "out.bin";
  auto f = File::Create(path, 0644, Share::kAll);
  ASSERT_TRUE(f) << f.error().Text();
  EXPECT_EQ(f->path(), path);
  ASSERT_TRUE(f->WriteAll("abc"));
  // An empty write succeeds and adds nothing, so the size below stays at 3.
  ASSERT_TRUE(f->WriteAll(""));
  // Size is asked of the handle while it is still open for writing, before Sync, and must already
  // count the bytes written.
  auto size = f->Size();
  ASSERT_TRUE(size) << size.error().Text();
  EXPECT_EQ(*size, 3);
  EXPECT_TRUE(f->Sync());
  EXPECT_TRUE(f->CloseChecked());
  EXPECT_TRUE(f->CloseChecked()) << "a second close does nothing";
  f->Close();
  EXPECT_FALSE(f->IsOpen());
  EXPECT_FALSE(f->WriteAll("x")) << "a closed file writes nothing";
  EXPECT_EQ(ReadFile(path), "abc");

  auto in = File::OpenRead(path);
  ASSERT_TRUE(in) << in.error().Text();
  char buf[8];
  // The buffer holds 8 bytes and the file 3, so Read returns a short count. That is not an error,
  // and only the first *n bytes of buf are meaningful.
  auto n = in->Read(buf, sizeof buf);
  ASSERT_TRUE(n) << n.error().Text();
  EXPECT_EQ(std::string(buf, *n), "abc");
  // The end of the file is a successful read of 0 bytes, which is how a read loop knows when to
  // stop.
  n = in->Read(buf, sizeof buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u) << "end of the file";
}

// Moving a file hands its handle over: the file is closed exactly once, by its last owner.
TEST(File, MovingHandsTheHandleOverAndSeekPositionsReads) {
  ScratchDir d;
  WriteFile(d / "f.bin", "0123456789");
  // A default-made File holds no handle, so it can be declared first and take one over later.
  File moved;
  EXPECT_FALSE(moved.IsOpen());
  {
    auto f = File::OpenRead(d / "f.bin");
    ASSERT_TRUE(f) << f.error().Text();
    // The inner scope ends with f destroyed while moved lives on. Had f kept the handle, the reads
    // below would run on a closed one.
    moved = std::move(*f);
    EXPECT_FALSE(f->IsOpen()) << "the moved-from file holds nothing";
    EXPECT_TRUE(f->CloseChecked()) << "and closes nothing";
  }
  ASSERT_TRUE(moved.IsOpen());
  // Position 6 of 10 bytes leaves four, so the 8-byte read below gives "6789".
  ASSERT_TRUE(moved.Seek(6));
  char buf[8];
  auto n = moved.Read(buf, sizeof buf);
  ASSERT_TRUE(n) << n.error().Text();
  EXPECT_EQ(std::string(buf, *n), "6789");
  File other = std::move(moved);
  // The read above left the position at the end of the file, and moving the File does not rewind
  // it. Without this Seek the next read would give nothing.
  ASSERT_TRUE(other.Seek(0));
  n = other.Read(buf, 3);
  ASSERT_TRUE(n);
  EXPECT_EQ(std::string(buf, *n), "012");
}

TEST(File, StreamToFileCopiesEveryByteAndClosesTheSource) {
  ScratchDir d;
  // Three full buffers and 17 bytes more make the copy go round several times and finish on a
  // partial buffer.
  const std::string bytes = PatternBytes(3 * kStreamBuffer + 17);
  WriteFile(d / "src.bin", bytes);
  auto src = File::OpenRead(d / "src.bin");
  ASSERT_TRUE(src);
  ASSERT_TRUE(StreamToFile(*src, d / "dst.bin", 0644));
  EXPECT_FALSE(src->IsOpen()) << "the source is closed";
  EXPECT_EQ(ReadFile(d / "dst.bin"), bytes);

  // The first copy closed its source, so the failing case needs a fresh handle.
  auto again = File::OpenRead(d / "src.bin");
  ASSERT_TRUE(again);
  // The target folder is missing, so the copy fails before a byte is moved. The source must be
  // closed all the same, because callers do not close it themselves.
  auto failed = StreamToFile(*again, d / "no/such/folder/dst.bin", 0644);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().NotFound()) << failed.error().Text();
  EXPECT_FALSE(again->IsOpen()) << "closed on every way out";
}

TEST(File, ReadAtReadsWhereItIsToldWhateverWasReadBefore) {
  ScratchDir d;
  WriteFile(d / "f.bin", "0123456789");
  auto f = File::OpenRead(d / "f.bin");
  ASSERT_TRUE(f) << f.error().Text();
  char buf[8];
  // The offsets jump back and forth, so a result that leaned on the previous position would show.
  // {6, 8} asks for eight bytes where four are left and gets "6789". Offset 10 is exactly the size
  // and 1000 lies far beyond it: both give an empty read, not an error.
  struct Case {
    uint64_t at;
    size_t n;
    std::string want;
  } cases[] = {{6, 8, "6789"}, {0, 3, "012"}, {9, 1, "9"}, {2, 2, "23"}, {10, 4, ""}, {1000, 4, ""}, {1, 3, "123"}};
  for (const auto& c : cases) {
    auto n = f->ReadAt(c.at, buf, c.n);
    ASSERT_TRUE(n) << c.at << ": " << n.error().Text();
    EXPECT_EQ(std::string(buf, *n), c.want) << c.at;
  }
}

TEST(File, IdentityTellsTheSameFileUnchangedFromAnotherOrAChangedOne) {
  ScratchDir d;
  ASSERT_TRUE(MkdirAll(d / "a"));
  auto f = File::Create(d / "a/f.txt", 0644);
  ASSERT_TRUE(f) << f.error().Text();
  ASSERT_TRUE(f->WriteAll("hello"));
  // Taken from the handle before the close, so the five bytes must already count in its size.
  auto held = f->Identity();
  ASSERT_TRUE(f->CloseChecked());
  ASSERT_TRUE(held) << held.error().Text();
  EXPECT_EQ(held->size, 5);
  auto byName = IdentityOf(d / "a/f.txt");
  ASSERT_TRUE(byName) << byName.error().Text();
  // Only SameFile is asked here, not equality: the times may still move between the write and the
  // close.
  EXPECT_TRUE(byName->SameFile(*held)) << "the handle and the name stand for one file";

  // Renaming the folder around it leaves it as it was.
  ASSERT_TRUE(RenameOnce(d / "a", d / "b"));
  const std::string path = d / "b/f.txt";
  auto moved = IdentityOf(path);
  ASSERT_TRUE(moved) << moved.error().Text();
  // Full equality this time: the file was closed before both looks, and renaming its parent folder
  // touches neither its content nor its own times.
  EXPECT_EQ(*moved, *byName);

  // Same length and same bytes as the first file, so only the identity the system gives can tell
  // the two apart.
  WriteFile(d / "other.txt", "hello");
  auto other = IdentityOf(d / "other.txt");
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->SameFile(*byName)) << "another file with the same bytes";
  // The rename replaces the file already standing at path. The name stays the same while the file
  // behind it changes.
  ASSERT_TRUE(RenameOnce(d / "other.txt", path));
  auto replaced = IdentityOf(path);
  ASSERT_TRUE(replaced);
  EXPECT_FALSE(replaced->SameFile(*byName)) << "the name now stands for the other file";
  EXPECT_NE(*replaced, *byName);
  EXPECT_FALSE(IdentityOf(d / "missing.txt"));
}

TEST(File, AScratchFileReadsBackWhatWasWrittenAndLeavesNothingBehind) {
  ScratchDir d;
  const std::string dir = d / "scratch";
  ASSERT_TRUE(MkdirAll(dir));
  const std::string bytes = PatternBytes(kStreamBuffer + 5);
  {
    auto f = File::CreateScratch(dir);
    ASSERT_TRUE(f) << f.error().Text();
    ASSERT_TRUE(f->WriteAll(bytes));
    // Writing left the position at the end, so it has to go back to the start before anything can
    // be read.
    ASSERT_TRUE(f->Seek(0));
    std::string back(bytes.size(), '\0');
    size_t got = 0;
    // A read may return less than was asked for, so the loop goes on from got. The check for more
    // than 0 bytes keeps an early end of file from looping forever.
    while (got < back.size()) {
      auto n = f->Read(back.data() + got, back.size() - got);
      ASSERT_TRUE(n) << n.error().Text();
      ASSERT_GT(*n, 0u);
      got += *n;
    }
    EXPECT_EQ(back, bytes);
  }
  // The File went out of scope above, and closing its handle is what removes the scratch file.
  auto left = ListDir(dir);
  ASSERT_TRUE(left);
  // The message is built only when the check fails, so [0] is not reached on an empty list.
  EXPECT_TRUE(left->empty()) << (*left)[0];
  EXPECT_FALSE(File::CreateScratch(d / "no-such-folder")) << "a missing folder is an error";
}

TEST(File, AScratchFileKeptUnderANameStaysWithItsBytes) {
  ScratchDir d;
  const std::string dir = d / "scratch";
  ASSERT_TRUE(MkdirAll(dir));
  WriteFile(d / "taken", "already here");
  const std::string bytes = PatternBytes(kStreamBuffer + 5);
  {
    auto f = File::CreateScratch(dir);
    ASSERT_TRUE(f) << f.error().Text();
    ASSERT_TRUE(f->WriteAll(bytes));
    // A refused name must leave the scratch file usable: the next call keeps the same handle under
    // another name.
    EXPECT_FALSE(f->KeepScratchAs(d / "taken", 0644)) << "an existing name is never replaced";
    EXPECT_EQ(ReadFile(d / "taken"), "already here");
    auto kept = f->KeepScratchAs(d / "kept.bin", 0644);
    ASSERT_TRUE(kept) << kept.error().Text();
    ASSERT_TRUE(f->WriteAll("+"));  // the handle goes on working
    ASSERT_TRUE(f->Sync());
    ASSERT_TRUE(f->CloseChecked());
  }
  // The "+" was written after the rename, so finding it here shows that the handle followed the
  // file to its new name.
  EXPECT_EQ(ReadFile(d / "kept.bin"), bytes + "+");
  // Keeping is a rename, not a copy, so no scratch name may remain in the folder.
  auto left = ListDir(dir);
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->empty()) << (*left)[0];
  auto perms = File::OpenRead(d / "kept.bin")->Perms();
  ASSERT_TRUE(perms);
  EXPECT_NE(*perms & 0200, 0) << "writable, as a created file";
}

}  // namespace
}  // namespace bl
