// The event queue of one print-bridge run: the supervisor's watch waits on it for the first of
// three events, the end of a watch turn (timer), the bridge's exit result, and the outcome of a
// trial's health check. The exit watcher and the health task each hand over exactly one value
// through their own one-slot queue and then end, so they never block. A value that was not
// taken stays for the next turn; an expired turn is simply dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "internal/base/clock.h"
#include "internal/base/result.h"

namespace bl::supervisor {

class RunEvents {
 public:
  enum class Kind { Timer, Exit, Health };
  struct Event {
    Kind kind = Kind::Timer;
    std::optional<Result<int>> exit;     // with Kind::Exit: the exit code, or why waiting failed
    std::optional<Result<void>> health;  // with Kind::Health: the health check's outcome
  };

  // Fills the exit slot (the exit watcher, once per run).
  void PostExit(Result<int> exit);
  // Fills the health slot (the trial's health task, at most once per run).
  void PostHealth(Result<void> outcome);

  // Waits until `deadline` for the exit result, or for the health outcome when `withHealth`;
  // gives a Timer event when neither came in time. When both are there, either may be given.
  Event Next(Steady::time_point deadline, bool withHealth);
  // Waits, without limit, for the exit result and takes it.
  Result<int> WaitExit();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<Result<int>> exit_;
  std::optional<Result<void>> health_;
};

}  // namespace bl::supervisor
