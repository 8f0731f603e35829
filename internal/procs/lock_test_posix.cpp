// The Linux lock's own promise beyond the shared behaviour.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "internal/procs/lock.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::ScratchDir;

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
