// The Linux lock's own promise beyond the shared behaviour.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "internal/base/path.h"
#include "internal/procs/lock.h"
#include "internal/procs/testing/helpers.h"
#include "tests/support/scratch.h"
#include "tests/support/std_path.h"

namespace bl {
namespace {

using testing::ScratchDir;

// Another account of the computer (here `nobody`) that tries to hold the root's lock: it must
// neither take it nor keep this account's supervisor from taking it. The install root is
// readable by everyone, as an installed one is; only its owner can write it.
TEST(LockPosix, AnotherAccountCanNeitherTakeNorBlockIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another account";
  ScratchDir d;
  const std::string root = d / "till";
  std::filesystem::create_directories(ToPath(Join(root, "data", "run")));
  for (const std::string& dir : {d.path(), root, Join(root, "data"), Join(root, "data", "run")})
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0) << dir;
  for (bool fileThere : {false, true}) {
    SCOPED_TRACE(fileThere ? "the lock file is there" : "no lock file yet");
    if (fileThere) {
      auto mine = TryLock(root);
      ASSERT_TRUE(mine && mine->taken);
      mine->release();
    }
    SpawnOptions o;
    o.program = "setpriv";
    o.args = {"--reuid=65534", "--regid=65534", "--clear-groups", testing::ChildPath(), "hold", root, "600000"};
    o.pipeInput = true;  // holds until its input ends, if it ever takes the lock
    o.captureOutput = true;
    auto squatter = Process::Spawn(o);
    ASSERT_TRUE(squatter) << squatter.error().Text();
    // An account that is refused ends at once; one that took the lock holds it until ended.
    auto ended = (*squatter)->WaitFor(std::chrono::seconds(10));
    if (!ended) {
      auto mine = TryLock(root);
      EXPECT_TRUE(mine && mine->taken) << "the other account's holder keeps this account out";
      (void)(*squatter)->Terminate();
      (void)(*squatter)->Wait();
      FAIL() << "the other account took the lock: " << (*squatter)->Output();
    }
    EXPECT_EQ(*ended, 2) << (*squatter)->Output();
    EXPECT_EQ((*squatter)->Output().rfind("open(" + LockFile(root) + "): ", 0), 0u) << (*squatter)->Output();
    EXPECT_FALSE(IsLocked(root));
    auto mine = TryLock(root);
    ASSERT_TRUE(mine) << mine.error().Text();
    EXPECT_TRUE(mine->taken);
    mine->release();
  }
  struct stat st;
  ASSERT_EQ(stat(LockFile(root).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u) << "no one else can open it, not even to read";
}

// A supervisor starting while `open` or the installer asks must never be refused because of
// the asking itself: a probe that took the name for an instant would make it give up. (On
// Windows the probe's handle keeps an ending holder's mutex for that instant; there the
// window is accepted, see lock.h.)
TEST(LockPosix, ProbesNeverMakeATryLockFail) {
  ScratchDir d;
  const std::string root = d.path();
  std::atomic<bool> stop{false};
  std::thread prober([&] {
    while (!stop) IsLocked(root);
  });
  int refused = 0;
  for (int i = 0; i < 2000; ++i) {
    auto r = TryLock(root);
    if (!r) {
      ADD_FAILURE() << r.error().Text();
      break;
    }
    if (!r->taken) {
      ++refused;
      continue;
    }
    r->release();
  }
  stop = true;
  prober.join();
  EXPECT_EQ(refused, 0);
}

}  // namespace
}  // namespace bl
