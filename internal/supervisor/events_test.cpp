// The event queue of one bridge run.
#include "internal/supervisor/events.h"

#include <gtest/gtest.h>

#include <thread>

namespace bl::supervisor {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using Kind = RunEvents::Kind;

TEST(RunEvents, TimerWhenNothingCame) {
  RunEvents q;
  auto begin = Steady::now();
  EXPECT_EQ(q.Next(begin + 50ms, true).kind, Kind::Timer);
  EXPECT_GE(Steady::now() - begin, 50ms) << "the turn is waited out";
}

// The post comes after about 30 ms and the deadline after 10 s, so returning within 5 s shows that
// the post woke the waiter.
TEST(RunEvents, AnExitEndsTheTurnEarly) {
  RunEvents q;
  std::thread exiter([&] {
    std::this_thread::sleep_for(30ms);
    q.PostExit(3);
  });
  auto begin = Steady::now();
  auto ev = q.Next(begin + 10s, false);
  // Joined before the ASSERT, which leaves the test on failure: destroying a thread that is still
  // joinable would end the whole test program.
  exiter.join();
  ASSERT_EQ(ev.kind, Kind::Exit);
  // The first star opens the optional, the second the Result inside it.
  EXPECT_EQ(**ev.exit, 3);
  EXPECT_LT(Steady::now() - begin, 5s);
  EXPECT_EQ(q.Next(Steady::now() + 10ms, false).kind, Kind::Timer) << "taken once";
}

// The first call leaves the outcome in its slot, and the second finds it there.
TEST(RunEvents, AHealthOutcomeWaitsUntilItIsAskedFor) {
  RunEvents q;
  q.PostHealth(Fail("the print bridge did not start"));
  EXPECT_EQ(q.Next(Steady::now() + 10ms, false).kind, Kind::Timer) << "no trial: not looked at";
  auto ev = q.Next(Steady::now() + 10ms, true);
  ASSERT_EQ(ev.kind, Kind::Health);
  EXPECT_EQ(ev.health->error().Text(), "the print bridge did not start");
}

// Leaves open which kind comes first; the closing Timer shows that both slots were emptied.
TEST(RunEvents, BothReadyEachIsTakenOnce) {
  RunEvents q;
  q.PostHealth(Ok());
  q.PostExit(0);
  auto first = q.Next(Steady::now() + 10ms, true);
  auto second = q.Next(Steady::now() + 10ms, true);
  EXPECT_NE(first.kind, Kind::Timer);
  EXPECT_NE(second.kind, Kind::Timer);
  EXPECT_NE(first.kind, second.kind);
  EXPECT_EQ(q.Next(Steady::now() + 10ms, true).kind, Kind::Timer);
}

// A failed Result fills the slot just as an exit code does, so it ends the wait too.
TEST(RunEvents, WaitExitBlocksUntilTheExitResult) {
  RunEvents q;
  std::thread exiter([&] {
    std::this_thread::sleep_for(30ms);
    q.PostExit(Fail("wait failed"));
  });
  auto r = q.WaitExit();
  exiter.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "wait failed");
}

}  // namespace
}  // namespace bl::supervisor
