/*
 * Posting threads each fill a slot under one mutex and wake the waiter, which moves the value out
 * and empties the slot.
 */
#include "internal/supervisor/events.h"

namespace bl::supervisor {

void RunEvents::PostExit(Result<int> exit) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    exit_ = std::move(exit);
  }
  cv_.notify_all();
}

void RunEvents::PostHealth(Result<void> outcome) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    health_ = std::move(outcome);
  }
  cv_.notify_all();
}

RunEvents::Event RunEvents::Next(Steady::time_point deadline, bool withHealth) {
  std::unique_lock<std::mutex> lock(mu_);
  // A value posted before the call returns at once, even when the deadline has passed.
  cv_.wait_until(lock, deadline, [&] { return exit_.has_value() || (withHealth && health_.has_value()); });
  Event ev;
  // The exit goes first; a waiting health outcome keeps its slot for a later call.
  if (exit_) {
    ev.kind = Kind::Exit;
    ev.exit = std::move(exit_);
    // A moved-from optional still counts as filled, so without this the next call would return at
    // once with a spent value.
    exit_.reset();
  } else if (withHealth && health_) {
    ev.kind = Kind::Health;
    ev.health = std::move(health_);
    health_.reset();
  }
  return ev;
}

Result<int> RunEvents::WaitExit() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return exit_.has_value(); });
  Result<int> r = std::move(*exit_);
  exit_.reset();
  return r;
}

}  // namespace bl::supervisor
