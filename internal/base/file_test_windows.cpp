// Share modes of the file layer, as another program meets them while we hold a file: a
// file being read or copied never blocks a writer or a removal, an atomic write's ".tmp" is
// ours alone. And no handle of ours reaches a child process.
#include <windows.h>

#include <gtest/gtest.h>

#include "internal/base/file.h"
#include "internal/base/utf16.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Another program opening the file for writing, sharing everything itself.
DWORD otherWriterOpens(const std::string& path) {
  // Windows checks sharing both ways: the access asked for must fit the share mode of handles
  // already open, and this open's own share mode must fit their access. Since it shares
  // everything, the outcome depends on our handle alone.
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  return ERROR_SUCCESS;
}

// The flag belongs to the handle, not to the file, so it is asked of the native handle that the
// File holds.
bool inheritable(const File& f) {
  DWORD flags = 0;
  return GetHandleInformation(reinterpret_cast<HANDLE>(f.Native()), &flags) && (flags & HANDLE_FLAG_INHERIT);
}

TEST(FileWindows, AFileBeingReadCanBeWrittenAndRemovedByOthers) {
  ScratchDir d;
  WriteFile(d / "current.json", "old");
  auto h = File::OpenRead(d / "current.json");
  ASSERT_TRUE(h) << h.error().Text();
  EXPECT_FALSE(inheritable(*h));
  EXPECT_EQ(otherWriterOpens(d / "current.json"), DWORD(ERROR_SUCCESS));
  // Removal succeeds while h is open because h was opened with FILE_SHARE_DELETE. The content
  // lives on until the last handle closes, so the read below still gets "old".
  EXPECT_TRUE(DeleteFileW(Widen(d / "current.json").c_str())) << GetLastError();
  char buf[8];
  auto n = h->Read(buf, sizeof buf);
  ASSERT_TRUE(n) << n.error().Text();
  EXPECT_EQ(std::string(buf, *n), "old") << "the reader keeps the file it opened";
  EXPECT_TRUE(h->CloseChecked());
  EXPECT_FALSE(FileExists(d / "current.json")) << "removed once the reader let go";
}

TEST(FileWindows, AnAtomicWritesTemporaryFileLetsReadersOnly) {
  ScratchDir d;
  const std::string tmp = d / "status.json.tmp";
  // With no share argument Create lets in readers only, so nobody can change or take away the
  // half-written file.
  auto h = File::Create(tmp, 0644);
  ASSERT_TRUE(h) << h.error().Text();
  EXPECT_FALSE(inheritable(*h));
  EXPECT_EQ(ReadFile(tmp), "") << "readers are let in";
  EXPECT_EQ(otherWriterOpens(tmp), DWORD(ERROR_SHARING_VIOLATION));
  // Deleting needs a share right of its own, and FILE_SHARE_READ does not include it.
  EXPECT_FALSE(DeleteFileW(Widen(tmp).c_str()));
  EXPECT_TRUE(h->CloseChecked());
  EXPECT_TRUE(FileExists(tmp));
}

TEST(FileWindows, ACopyInProgressNeverBlocksARemoval) {
  ScratchDir d;
  const std::string path = d / "runtime/node.exe";
  // Puts the runtime folder in place first, since Create makes no folders. Create then empties and
  // reopens the existing file.
  WriteFile(path, "");
  auto out = File::Create(path, 0755, Share::kAll);
  ASSERT_TRUE(out) << out.error().Text();
  ASSERT_TRUE(out->WriteAll("MZ"));
  EXPECT_EQ(otherWriterOpens(path), DWORD(ERROR_SUCCESS));
  EXPECT_TRUE(DeleteFileW(Widen(path).c_str())) << GetLastError();
  EXPECT_TRUE(out->CloseChecked());
  EXPECT_FALSE(FileExists(path)) << "removed once the copy let go";

  // The same share mode on a name that did not exist before, this time without a removal.
  auto h = File::Create(d / "shared.bin", 0644, Share::kAll);
  ASSERT_TRUE(h) << h.error().Text();
  EXPECT_FALSE(inheritable(*h));
  EXPECT_EQ(otherWriterOpens(d / "shared.bin"), DWORD(ERROR_SUCCESS));
  EXPECT_TRUE(h->CloseChecked());
}

TEST(FileWindows, TheLogIsAppendedToWhileAnotherProgramWritesIt) {
  ScratchDir d;
  const std::string log = d / "install.log";
  WriteFile(log, "first\r\n");
  auto h = File::OpenAppend(log);
  ASSERT_TRUE(h) << h.error().Text();
  EXPECT_FALSE(inheritable(*h));
  // The other program opens and closes its own writing handle in between. Ours must go on
  // appending afterwards.
  EXPECT_EQ(otherWriterOpens(log), DWORD(ERROR_SUCCESS));
  ASSERT_TRUE(h->WriteAll("second\r\n"));
  // Read back while h is still open: the old line is kept, the new one follows it, and "\r\n"
  // passes through unchanged.
  EXPECT_EQ(ReadFile(log), "first\r\nsecond\r\n");
  EXPECT_TRUE(h->CloseChecked());
}

}  // namespace
}  // namespace bl
