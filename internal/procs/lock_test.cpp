/*
 * Tests the lock's naming, its holding and release within one process and across processes, and
 * Kill. The cross-process tests start a helper child that takes the lock and holds it until its
 * input ends, and they poll with Eventually because the child runs at its own pace. Each lock test
 * works in its own scratch folder, so a lock left by one cannot affect another.
 */
#include "internal/procs/lock.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/base/path.h"
#include "internal/procs/testing/helpers.h"
#include "tests/support/scratch.h"
#include "tests/support/std_path.h"

namespace bl {
namespace {

using testing::ChildOptions;
using testing::Eventually;
using testing::RunChild;
using testing::ScratchDir;

// Chosen at run time from the path separator, so both key tables compile on either system.
bool windows() { return PathSep() == '\\'; }

// Keys computed outside this code (sha256sum of the cleaned absolute path, first 12 hex).
struct KeyCase {
  const char* root;
  const char* key;
};

TEST(LockKey, IsTheDigestOfTheCleanedAbsoluteRoot) {
  // The first spellings in each table must share one key: for "/tmp//Till/bin/./.." the double
  // slash and the dot go and ".." cancels bin, which leaves /tmp/Till. The lower-case spelling
  // must give a different key, since letter case is not folded.
  const std::vector<KeyCase> cases =
      windows() ? std::vector<KeyCase>{{"C:\\Till", "c96f33aed6ed"},
                                       {"C:\\Till\\", "c96f33aed6ed"},
                                       {"C:/Till", "c96f33aed6ed"},
                                       {"C:\\Till\\\\bin\\.\\..", "c96f33aed6ed"},
                                       {"c:\\till", "b6bda4b7c1e3"},
                                       {"", "e3b0c44298fc"}}  // no full path: the root as given
                : std::vector<KeyCase>{{"/tmp/Till", "01ea3949990a"},
                                       {"/tmp/Till/", "01ea3949990a"},
                                       {"/tmp//Till/bin/./..", "01ea3949990a"},
                                       {"/tmp/till", "01feabfd2bc7"},
                                       {"", "e3b0c44298fc"}};
  for (const auto& c : cases) {
    EXPECT_EQ(LockKey(c.root), c.key) << c.root;
    EXPECT_EQ(LockName(c.root), std::string("Local\\BrightledgeEPOS-") + c.key) << c.root;
    // The prefix "Local\BrightledgeEPOS-" has 22 characters and the key 12.
    EXPECT_EQ(LockName(c.root).size(), 34u);
  }
}

TEST(LockKey, RelativeRootsResolveAgainstTheWorkingFolder) {
  std::error_code ec;
  std::string cwd = FromPath(std::filesystem::current_path(ec));
  ASSERT_FALSE(ec);
  EXPECT_EQ(LockKey("."), LockKey(cwd));
  EXPECT_EQ(LockKey("till"), LockKey(Join(cwd, "till")));
  // A trailing separator must not change the key, for relative roots as well.
  EXPECT_EQ(LockKey(std::string("till") + PathSep()), LockKey(Join(cwd, "till")));
  EXPECT_NE(LockKey("till"), LockKey("Till"));
}

TEST(Lock, TakenOnceHeldThenFreeAgain) {
  ScratchDir d;
  const std::string root = d.path();
  EXPECT_FALSE(IsLocked(root));

  auto first = TryLock(root);
  ASSERT_TRUE(first) << first.error().Text();
  ASSERT_TRUE(first->taken);
  ASSERT_TRUE(first->release);
  EXPECT_TRUE(IsLocked(root));
  EXPECT_TRUE(IsLocked(root + PathSep()));  // the same root, written differently

  // A second holder in the same process is refused like any other.
  auto second = TryLock(root);
  ASSERT_TRUE(second) << second.error().Text();
  EXPECT_FALSE(second->taken);
  // An empty function, so a caller that was refused has nothing it could use to free the holder's
  // lock.
  EXPECT_FALSE(second->release);
  EXPECT_TRUE(IsLocked(root)) << "a refused TryLock must not disturb the holder";

  first->release();
  EXPECT_FALSE(IsLocked(root));
  first->release();  // harmless

  // Taking the lock again proves that release leaves nothing behind that blocks the next holder;
  // on Linux the lock file itself is still there.
  auto again = TryLock(root);
  ASSERT_TRUE(again) << again.error().Text();
  EXPECT_TRUE(again->taken);
  EXPECT_TRUE(IsLocked(root));
  again->release();
  EXPECT_FALSE(IsLocked(root));
}

TEST(Lock, RootsDoNotShareALock) {
  ScratchDir d;
  auto a = TryLock(d / "a");
  ASSERT_TRUE(a && a->taken);
  // b has no folder yet at this point; a root where nothing was ever locked reads as not held.
  EXPECT_FALSE(IsLocked(d / "b"));
  auto b = TryLock(d / "b");
  ASSERT_TRUE(b && b->taken);
  a->release();
  // Releasing a must leave b held, which would fail if the two roots shared one name or file.
  EXPECT_TRUE(IsLocked(d / "b"));
  b->release();
}

// A holder in another process, ended in each way a supervisor can end.
TEST(Lock, AnotherProcessHoldsUntilItEnds) {
  enum class End { Releases, IsTerminated };
  for (End end : {End::Releases, End::IsTerminated}) {
    SCOPED_TRACE(end == End::Releases ? "holder releases" : "holder is terminated");
    ScratchDir d;
    const std::string root = d.path();
    auto o = ChildOptions({"hold", root});  // holds until its input ends
    o.pipeInput = true;
    o.captureOutput = true;
    auto holder = Process::Spawn(o);
    ASSERT_TRUE(holder) << holder.error().Text();
    // Spawn returns before the child has necessarily reached its TryLock, so going on without this
    // wait could let this process take the lock first.
    ASSERT_TRUE(Eventually([&] { return IsLocked(root); })) << "the child never took the lock";

    auto mine = TryLock(root);
    ASSERT_TRUE(mine) << mine.error().Text();
    EXPECT_FALSE(mine->taken);
    EXPECT_FALSE(mine->release);

    // A second child checks the refusal from a process that has no part in the holding; it reports
    // it with exit code 3 rather than as an error.
    auto other = RunChild({"hold", root, "0"});
    EXPECT_EQ(other.code, 3);
    EXPECT_EQ(other.out, "not taken\n");
    EXPECT_TRUE(IsLocked(root));

    // Closing the input lets the holder finish by itself with code 0. Terminate gives it no chance
    // to call release, so only the system can free the lock.
    if (end == End::Releases) {
      (*holder)->CloseInput();
      auto code = (*holder)->Wait();
      ASSERT_TRUE(code);
      EXPECT_EQ(*code, 0);
      EXPECT_EQ((*holder)->Output(), "taken\n");
    } else {
      ASSERT_TRUE((*holder)->Terminate());
      ASSERT_TRUE((*holder)->Wait());
    }
    // The system frees the lock with the holder's end; nothing needs cleaning up.
    EXPECT_TRUE(Eventually([&] { return !IsLocked(root); }));
    auto now = TryLock(root);
    ASSERT_TRUE(now) << now.error().Text();
    EXPECT_TRUE(now->taken);
    now->release();
  }
}

TEST(Lock, ChildrenNeverInheritIt) {
  for (Creation c : {ChildAttr(), Detached()}) {
    ScratchDir d;
    auto lock = TryLock(d.path());
    ASSERT_TRUE(lock && lock->taken);
    // The child starts while the lock is held, the moment at which a handle could be inherited. On
    // Linux an inherited descriptor would share the open file description, and the lock would
    // outlive the close in release().
    auto child = testing::StartIdle(c);
    ASSERT_TRUE(child.p);
    lock->release();
    EXPECT_FALSE(IsLocked(d.path())) << "the child kept the lock (creation " << static_cast<uint32_t>(c) << ")";
    ASSERT_TRUE(child.p->Terminate());
    ASSERT_TRUE(child.p->Wait());
  }
}

TEST(Kill, IgnoresSystemNumbersAndUnusedOnes) {
  auto gone = Process::Spawn(ChildOptions({"exit", "0"}));
  ASSERT_TRUE(gone);
  int unused = (*gone)->Pid();
  ASSERT_TRUE((*gone)->Wait());
  gone->reset();  // the number is free now

  auto bystander = testing::StartIdle();
  ASSERT_TRUE(bystander.p);
  // 0 would mean this whole process group on Linux: a Kill that got through would end the
  // test program itself.
  for (int pid : {0, 4, unused}) Kill(pid);
  // A wait of 0 ms only asks whether the bystander has ended; no result means that it is still
  // running.
  EXPECT_FALSE(bystander.p->WaitFor(std::chrono::milliseconds(0))) << "Kill ended an unrelated process";

  // The counterpart to the ignored numbers: Kill does end a real process, so the check above does
  // not pass merely because Kill does nothing.
  Kill(bystander.p->Pid());
  auto code = bystander.p->Wait();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, testing::KilledCode());
}

}  // namespace
}  // namespace bl
