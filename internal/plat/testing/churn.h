// Tests of the stop step: short-lived processes that start and end throughout, as on a busy
// till computer.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "internal/procs/subprocess.h"

namespace bl::testing {

// Threads that each start `program` with `args` and wait for it to end, over and over, until
// stopped (at the latest when this goes away).
class Churn {
 public:
  Churn(int threads, const std::string& program, const std::vector<std::string>& args = {}) {
    for (int i = 0; i < threads; ++i)
      threads_.emplace_back([this, program, args] {
        while (!done_) {
          SpawnOptions so;
          so.program = program;
          so.args = args;
          if (auto p = Process::Spawn(so)) {
            latest = (*p)->Pid();
            (void)(*p)->Wait();
            ++ended;
          }
        }
      });
  }
  ~Churn() { stop(); }
  Churn(const Churn&) = delete;
  Churn& operator=(const Churn&) = delete;

  void stop() {
    done_ = true;
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }

  std::atomic<int> ended{0};   // processes that came and went so far
  std::atomic<int> latest{0};  // the process number of the last one started

 private:
  std::atomic<bool> done_{false};
  std::vector<std::thread> threads_;
};

}  // namespace bl::testing
