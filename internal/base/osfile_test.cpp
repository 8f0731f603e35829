// The handle layer under records, the log, atomic writes and the file streams: what an open
// handle tells about its file, and errors that keep the system's code.
#include "internal/base/osfile.h"

#include <gtest/gtest.h>

#include "internal/base/fsutil.h"
#include "internal/base/nativefile.h"
#include "internal/base/path.h"
#include "tests/support/bytes.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::PatternBytes;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// The writable pass comes first, and the file is written once before the loop, because the second
// pass leaves it read-only.
TEST(OsFile, AnOpenHandleGivesItsFilesSizeAndOwnerWrite) {
  ScratchDir d;
  WriteFile(d / "f.txt", "hello");
  for (bool writable : {true, false}) {
    ASSERT_TRUE(SetWritable(d / "f.txt", writable));
    auto h = osfile::OpenRead(d / "f.txt");
    ASSERT_TRUE(h) << h.error().Text();
    auto size = osfile::Size(*h, d / "f.txt");
    auto perms = osfile::Perms(*h, d / "f.txt");
    // Closed before the checks below: a failing ASSERT returns from the test at once and would
    // otherwise leave the handle open.
    EXPECT_TRUE(osfile::Close(*h, d / "f.txt"));
    ASSERT_TRUE(size) << size.error().Text();
    ASSERT_TRUE(perms) << perms.error().Text();
    EXPECT_EQ(*size, 5);
    // 0200 is the owner's write bit. It is the one bit compared because Windows has just a
    // read-only attribute, which Perms reports as 0444 or 0666: 0666 & 0200 is 0200, 0444 & 0200
    // is 0.
    EXPECT_EQ((*perms & 0200) != 0, writable) << std::oct << *perms;
  }
}

TEST(OsFile, CreateTruncWithoutOwnerWriteMakesAReadOnlyFile) {
  ScratchDir d;
  for (auto share : {osfile::Share::kReaders, osfile::Share::kAll}) {
    // One file per share mode, since the first is already read-only when the second is created,
    // and Windows refuses to truncate such a file.
    const std::string path = d / (share == osfile::Share::kAll ? "all.txt" : "readers.txt");
    auto h = osfile::CreateTrunc(path, 0444, share);
    ASSERT_TRUE(h) << h.error().Text();
    // Writing works although the file is read-only by now, because access is checked when the file
    // is opened and this handle was granted it then.
    EXPECT_TRUE(osfile::WriteAll(*h, "x", path));
    EXPECT_TRUE(osfile::Sync(*h, path));
    EXPECT_TRUE(osfile::Close(*h, path));
    EXPECT_EQ(ReadFile(path), "x");
    auto r = osfile::OpenRead(path);
    ASSERT_TRUE(r) << r.error().Text();
    auto perms = osfile::Perms(*r, path);
    (void)osfile::Close(*r, path);
    ASSERT_TRUE(perms) << perms.error().Text();
    EXPECT_EQ(*perms & 0200, 0) << path << ": " << std::oct << *perms;
  }
}

TEST(OsFile, ErrorsNameTheStepAndThePathAndKeepTheSystemsCode) {
  ScratchDir d;
  const std::string absent = d / "absent.json";
  auto h = osfile::OpenRead(absent);
  ASSERT_FALSE(h);
  EXPECT_TRUE(h.error().NotFound()) << h.error().Text();
  // rfind with position 0 can match at the start alone, so this is a prefix test. What follows is
  // the system's own wording, which differs between platforms.
  EXPECT_EQ(h.error().Text().rfind("open(" + absent + "): ", 0), 0u) << h.error().Text();

  auto whole = osfile::ReadWhole(absent);
  ASSERT_FALSE(whole);
  EXPECT_TRUE(whole.error().NotFound()) << whole.error().Text();

  auto f = NativeFile::OpenRead(absent);
  ASSERT_FALSE(f);
  EXPECT_TRUE(f.error().NotFound()) << f.error().Text();
  // Equal texts show that NativeFile passes the error on without adding context of its own.
  EXPECT_EQ(f.error().Text(), h.error().Text());

  // Here the parent folder is missing. Windows has a separate code for that, ERROR_PATH_NOT_FOUND,
  // and NotFound has to accept it as well.
  auto created = NativeFile::Create(d / "no/such/folder/x", 0644);
  ASSERT_FALSE(created);
  EXPECT_TRUE(created.error().NotFound()) << created.error().Text();
  EXPECT_EQ(created.error().Text().rfind("open(" + (d / "no/such/folder/x") + "): ", 0), 0u);
}

TEST(OsFile, ReadWholeGivesEveryByteAcrossItsBuffer) {
  ScratchDir d;
  // An odd length is no multiple of an even buffer size, so with such a buffer the last read is a
  // partial one.
  const std::string bytes = PatternBytes(200001);
  WriteFile(d / "big.bin", bytes);
  WriteFile(d / "empty", "");
  auto big = osfile::ReadWhole(d / "big.bin");
  ASSERT_TRUE(big) << big.error().Text();
  EXPECT_EQ(*big, bytes);
  auto empty = osfile::ReadWhole(d / "empty");
  ASSERT_TRUE(empty) << empty.error().Text();
  EXPECT_EQ(*empty, "");
}

// A name that is not valid UTF-8 (from a damaged record, say) is still a name: it never
// throws on its way to the system, and the same bytes find the same file again.
TEST(OsFile, ANameThatIsNotUtf8StillReachesTheSystem) {
  ScratchDir d;
  const std::string path = Join(d.path(), "damaged-\xff\xfe.json");  // no std::filesystem on the way
  // The bytes ff and fe never occur in valid UTF-8. The error must still be a missing file, which
  // shows that the name got as far as the system's lookup.
  auto absent = osfile::OpenRead(path);
  ASSERT_FALSE(absent);
  EXPECT_TRUE(absent.error().NotFound()) << absent.error().Text();
  auto h = osfile::CreateTrunc(path, 0644);
  ASSERT_TRUE(h) << h.error().Text();
  ASSERT_TRUE(osfile::WriteAll(*h, "{}", path));
  ASSERT_TRUE(osfile::Close(*h, path));
  auto whole = osfile::ReadWhole(path);
  ASSERT_TRUE(whole) << whole.error().Text();
  EXPECT_EQ(*whole, "{}");
  EXPECT_TRUE(osfile::Rename(path, d / "repaired.json"));
  EXPECT_EQ(ReadFile(d / "repaired.json"), "{}");
}

TEST(NativeFile, WritesThenClosesOnceAndReportsItsSize) {
  ScratchDir d;
  const std::string path = d / "out.bin";
  auto f = NativeFile::Create(path, 0644);
  ASSERT_TRUE(f) << f.error().Text();
  EXPECT_EQ((*f)->path(), path);
  ASSERT_TRUE((*f)->WriteAll("abc", 3));
  ASSERT_TRUE((*f)->WriteAll("", 0));
  auto size = (*f)->Size();
  ASSERT_TRUE(size) << size.error().Text();
  EXPECT_EQ(*size, 3);
  EXPECT_TRUE((*f)->Sync());
  EXPECT_TRUE((*f)->CloseChecked());
  EXPECT_TRUE((*f)->CloseChecked()) << "a second close does nothing";
  (*f)->Close();
  EXPECT_EQ(ReadFile(path), "abc");

  auto in = NativeFile::OpenRead(path);
  ASSERT_TRUE(in) << in.error().Text();
  char buf[8];
  auto n = (*in)->Read(buf, sizeof buf);
  ASSERT_TRUE(n) << n.error().Text();
  EXPECT_EQ(std::string(buf, *n), "abc");
  // The end of the file is a successful read of 0 bytes, not an error, so n must hold a value
  // here.
  n = (*in)->Read(buf, sizeof buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0u) << "end of the file";
}

}  // namespace
}  // namespace bl
