#include <windows.h>

#include "internal/procs/lock.h"

namespace bl {

void Kill(int pid) {
  if (pid < 5) return;  // 0 is the idle process, 4 the system
  HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
  if (!h) return;
  TerminateProcess(h, 1);
  CloseHandle(h);
}

}  // namespace bl
