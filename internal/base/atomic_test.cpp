/*
 * Checks whole-file replacement against real files in a scratch folder, with the waits between
 * rename attempts replaced by a counter. The AtomicWrite tests look at the target and its ".tmp"
 * neighbour after successful and failed writes. The RenameRetry tests drive the retry loop
 * directly, and one uses the wait callback to create the source between two attempts.
 */
#include <gtest/gtest.h>

#include <functional>

#include "internal/base/atomic.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// A policy whose sleep only counts (and may act on the n-th wait): no test waits 5 s.
struct CountingSleep {
  int sleeps = 0;
  std::function<void(int)> onSleep;
  RetryPolicy policy() {
    RetryPolicy p;
    // The lambda captures this, so the CountingSleep must outlive the policies it hands out. The
    // 250 ms check holds because the policy's delay is left at its default.
    p.sleep = [this](std::chrono::milliseconds d) {
      EXPECT_EQ(d, std::chrono::milliseconds(250));
      ++sleeps;
      if (onSleep) onSleep(sleeps);
    };
    return p;
  }
};

TEST(AtomicWrite, CreatesFoldersReplacesAndLeavesNoTemporaryFile) {
  ScratchDir dir;
  // A name outside ASCII, as a venue's folder may have: UTF-8 in, the same name on disk.
  const std::string path = dir / "a/caf\xc3\xa9/c/record.json";
  // Longer, shorter and empty contents follow each other on one path, so bytes left over from an
  // earlier, longer write would show.
  struct Step {
    const char* bytes;
  } steps[] = {{"first"}, {"second, longer than the first"}, {"3"}, {""}};
  for (const Step& s : steps) {
    ASSERT_TRUE(AtomicWrite(path, s.bytes, 0644)) << s.bytes;
    EXPECT_EQ(ReadFile(path), s.bytes);
    EXPECT_FALSE(FileExists(path + ".tmp")) << s.bytes;
  }
}

TEST(AtomicWrite, ReusesALeftoverTemporaryFile) {
  ScratchDir dir;
  const std::string path = dir / "current.json";
  WriteFile(path + ".tmp", "a long leftover of an interrupted write");
  ASSERT_TRUE(AtomicWrite(path, "new"));
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_FALSE(FileExists(path + ".tmp"));
}

TEST(AtomicWrite, AParentThatIsAFileFailsAndChangesNothing) {
  ScratchDir dir;
  WriteFile(dir / "data", "a file where a folder should be");
  auto r = AtomicWrite(dir / "data/state.json", "{}");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().Text().find("data"), std::string::npos) << r.error().Text();
  EXPECT_EQ(ReadFile(dir / "data"), "a file where a folder should be");
}

TEST(AtomicWrite, AFailedRenameKeepsTheOldTargetAndGivesUpAfterTwentyAttempts) {
  ScratchDir dir;
  // A folder with content cannot be replaced by a file on either system.
  const std::string path = dir / "record.json";
  // This makes record.json a folder, so writing, flushing and closing the ".tmp" succeed and only
  // the rename fails.
  WriteFile(dir / "record.json/inside", "old");
  CountingSleep clock;
  auto r = AtomicWrite(path, "new", 0644, clock.policy());
  ASSERT_FALSE(r);
  EXPECT_EQ(clock.sleeps, 19) << "20 attempts, 250 ms apart";
  EXPECT_NE(r.error().Text().find("rename("), std::string::npos) << r.error().Text();
  EXPECT_EQ(ReadFile(dir / "record.json/inside"), "old");
  EXPECT_EQ(ReadFile(path + ".tmp"), "new") << "left for the next write to reuse";
}

TEST(RenameRetry, RetriesUntilTheRenameWorks) {
  struct Case {
    const char* name;
    // -1 puts the source in place before the first attempt. Otherwise wait n lies between attempts
    // n and n + 1, so 3 lets the 4th attempt succeed after 3 waits, and 19 the 20th.
    int appearAtSleep;  // the source shows up at this wait; 0: never
    int attempts;
    bool ok;
    int sleeps;
  } cases[] = {
      {"works at once", -1, 20, true, 0},
      {"works at the 4th attempt", 3, 20, true, 3},
      {"works at the 20th attempt", 19, 20, true, 19},
      {"never works", 0, 20, false, 19},
      {"one attempt only", 0, 1, false, 0},
      {"three attempts", 0, 3, false, 2},
  };
  for (const Case& tc : cases) {
    ScratchDir dir;
    const std::string from = dir / "from", to = dir / "to";
    WriteFile(to, "old");
    if (tc.appearAtSleep < 0) WriteFile(from, "new");
    CountingSleep clock;
    clock.onSleep = [&](int n) {
      // Waits are counted from 1, so neither 0 nor -1 ever matches here.
      if (n == tc.appearAtSleep) WriteFile(from, "new");
    };
    RetryPolicy p = clock.policy();
    p.attempts = tc.attempts;
    auto r = RenameRetry(from, to, p);
    EXPECT_EQ(bool(r), tc.ok) << tc.name;
    EXPECT_EQ(clock.sleeps, tc.sleeps) << tc.name;
    EXPECT_EQ(ReadFile(to), tc.ok ? "new" : "old") << tc.name;
    if (!tc.ok) {
      EXPECT_TRUE(r.error().NotFound()) << tc.name << ": the last attempt's error: " << r.error().Text();
    }
  }
}

// The target name is free here, so a single rename moves the folder with its contents.
TEST(RenameRetry, MovesAWholeFolder) {
  ScratchDir dir;
  WriteFile(dir / "r.staging/app/index.html", "<html>");
  WriteFile(dir / "r.staging/RELEASE.json", "{}");
  ASSERT_TRUE(RenameRetry(dir / "r.staging", dir / "r"));
  EXPECT_EQ(ReadFile(dir / "r/app/index.html"), "<html>");
  EXPECT_FALSE(FileExists(dir / "r.staging"));
}

}  // namespace
}  // namespace bl
