// Work spread over a few threads of the calling one's, for the many small system calls of a
// step (flushing files, looking them up) that the system serves faster together.
#pragma once

#include <cstddef>
#include <functional>

namespace bl {

// Runs work(i) for every i below n, on up to `threads` threads (the caller's among them), and
// returns when all are done. Each i runs exactly once; in no fixed order.
void EachAtOnce(size_t n, const std::function<void(size_t)>& work, size_t threads = 4);

}  // namespace bl
