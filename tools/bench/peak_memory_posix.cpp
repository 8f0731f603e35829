// Linux: the high-water mark of the resident set, VmHWM in /proc/self/status.
#include <cstdio>
#include <cstring>

#include "tools/bench/peak_memory.h"

namespace bl::bench {

int64_t PeakResidentKiB() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long long kib = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) std::sscanf(line + 6, "%lld", &kib);
  std::fclose(f);
  return kib;
}

}  // namespace bl::bench
