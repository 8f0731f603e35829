// The processes of a Linux machine as /proc shows them: number, names and command line.
#pragma once

#include <string>
#include <vector>

namespace bl {

struct ProcInfo {
  int pid = 0;
  std::string comm;               // the kernel's short name (/proc/N/comm, at most 15 bytes)
  std::vector<std::string> args;  // /proc/N/cmdline; empty when it cannot be read (zombies, kernel threads)
  // The base name of args[0] (empty without a command line).
  std::string argv0Name() const;
  // The arguments joined by single blanks, as a person reads a command line.
  std::string commandLine() const;
};

// Every process whose number /proc lists, but the calling process itself. Processes that end
// while the list is made are left out; nothing here fails.
std::vector<ProcInfo> ListProcesses();

// True while /proc still shows the process with a command line (a process that has ended,
// and a zombie waiting for its parent, read as gone).
bool ProcessAlive(int pid);

}  // namespace bl
