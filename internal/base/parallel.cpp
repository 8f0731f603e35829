/*
 * Runs numbered work on several threads that draw indexes from one shared atomic counter, so a
 * quick thread simply takes more of them.
 */
#include "internal/base/parallel.h"

#include <atomic>
#include <thread>
#include <vector>

namespace bl {

void EachAtOnce(size_t n, const std::function<void(size_t)>& work, size_t threads) {
  std::atomic<size_t> next{0};
  auto loop = [&] {
    for (size_t i; (i = next++) < n;) work(i);
  };
  if (threads > n) threads = n;
  std::vector<std::thread> helpers;
  // Starts at 1 because the caller's own loop() is one of the workers.
  for (size_t i = 1; i < threads; ++i) helpers.emplace_back(loop);
  loop();
  for (auto& t : helpers) t.join();
}

}  // namespace bl
