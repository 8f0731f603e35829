// The crash driver's two system calls: ending its own process at once, the way a power cut
// or a task manager's "end task" would (no destructors, no flushing, no exit handlers), and
// its peak memory for the benchmark.
#pragma once

#include <cstdint>

namespace bl::crash {

// SIGKILL on Linux, TerminateProcess on Windows; the exit status is kKilledStatus there.
[[noreturn]] void DieNow();
inline constexpr int kKilledStatus = 137;  // what a parent sees: 128 + SIGKILL, or the code given

// Peak resident memory of this process so far, in KiB (0 when the system cannot tell).
int64_t PeakMemoryKiB();

}  // namespace bl::crash
