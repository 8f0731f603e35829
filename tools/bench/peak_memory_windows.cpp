// Windows: the peak working set of the process.
#include <windows.h>

#include <psapi.h>

#include "tools/bench/peak_memory.h"

namespace bl::bench {

int64_t PeakResidentKiB() {
  PROCESS_MEMORY_COUNTERS c{};
  c.cb = sizeof c;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &c, sizeof c)) return 0;
  return static_cast<int64_t>(c.PeakWorkingSetSize / 1024);
}

}  // namespace bl::bench
