#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/engine-crash/die.h"

namespace bl::crash {

void DieNow() {
  ::kill(::getpid(), SIGKILL);
  std::abort();  // not reached
}

int64_t PeakMemoryKiB() {
  struct rusage ru {};
  if (getrusage(RUSAGE_SELF, &ru) != 0) return 0;
  return ru.ru_maxrss;  // KiB on Linux
}

}  // namespace bl::crash
