// Replacement while another program holds the target: the situation the retries exist for.
#include <windows.h>

#include <gtest/gtest.h>

#include "internal/base/atomic.h"
#include "internal/base/utf16.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Opens the file as a program that shares nothing would (share mode 0).
HANDLE holdExclusively(const std::string& path) {
  // While this handle is open, other opens for reading, writing or deleting fail with a sharing
  // violation, and so does replacing the file by a rename. The caller must close it.
  return CreateFileW(Widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

TEST(RenameRetryWindows, ATargetHeldWithoutSharingIsRetriedThenGivenUp) {
  struct Case {
    const char* name;
    int releaseAtSleep;  // 0: held throughout
    bool ok;
    int sleeps;
  } cases[] = {
      {"held throughout: 20 attempts, then the last error", 0, false, 19},
      {"let go during the 5th wait", 5, true, 5},
  };
  for (const Case& tc : cases) {
    ScratchDir dir;
    const std::string path = dir / "current.json";
    WriteFile(path, "old");
    HANDLE h = holdExclusively(path);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << tc.name;
    int sleeps = 0;
    RetryPolicy p;
    p.sleep = [&](std::chrono::milliseconds) {
      // Released during wait 5, after five failed attempts, the target is free for the 6th, hence
      // 5 waits. Resetting h marks the handle as closed, so it is not closed a second time below.
      if (++sleeps == tc.releaseAtSleep) {
        CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
      }
    };
    auto r = AtomicWrite(path, "new", 0644, p);
    // Must come before ReadFile, which could not open the old file while it is still held.
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(bool(r), tc.ok) << tc.name << ": " << ErrText(r);
    EXPECT_EQ(sleeps, tc.sleeps) << tc.name;
    EXPECT_EQ(ReadFile(path), tc.ok ? "new" : "old") << tc.name;
    EXPECT_EQ(FileExists(path + ".tmp"), !tc.ok) << tc.name;
  }
}

TEST(RenameRetryWindows, PermissionsWithoutOwnerWriteGiveAReadOnlyFile) {
  ScratchDir dir;
  const std::string path = dir / "ro.txt";
  ASSERT_TRUE(AtomicWrite(path, "x", 0444));
  DWORD attrs = GetFileAttributesW(Widen(path).c_str());
  EXPECT_TRUE(attrs & FILE_ATTRIBUTE_READONLY);
  // Windows refuses to delete a read-only file in the ordinary way, so the attribute is cleared
  // before the test ends.
  SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace bl
