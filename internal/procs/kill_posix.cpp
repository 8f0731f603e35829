#include <signal.h>

#include "internal/procs/lock.h"

namespace bl {

void Kill(int pid) {
  // Below 5: init and the kernel's first threads; 0 and negative numbers would signal whole
  // process groups (-1: every process we may signal).
  if (pid < 5) return;
  kill(pid, SIGKILL);
}

}  // namespace bl
