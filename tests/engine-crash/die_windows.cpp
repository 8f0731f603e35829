#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>

#include <cstdlib>

#include "tests/engine-crash/die.h"

namespace bl::crash {

void DieNow() {
  TerminateProcess(GetCurrentProcess(), kKilledStatus);
  std::abort();  // not reached
}

int64_t PeakMemoryKiB() {
  PROCESS_MEMORY_COUNTERS pmc{};
  pmc.cb = sizeof pmc;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc)) return 0;
  return static_cast<int64_t>(pmc.PeakWorkingSetSize / 1024);
}

}  // namespace bl::crash
