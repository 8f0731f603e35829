// The running processes of this machine, as the stop step sees them: what each is called,
// its command line, a request to close, a forced end. Windows: a Toolhelp snapshot, each
// process's command line read from its parameters, WM_CLOSE to its main windows,
// TerminateProcess. Linux: /proc, SIGTERM, SIGKILL.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bl {

struct ProcEntry {
  int pid = 0;
  // The names the process goes by. Windows: its program's file name ("chrome.exe"). Linux:
  // the kernel's short name (/proc/N/comm, at most 15 bytes) and the base name of its first
  // argument.
  std::vector<std::string> names;
  // The command line as a person reads it; none when it could not be read (another user's
  // process, a zombie, a process that is gone).
  std::optional<std::string> cmdline;
  // The separate arguments where the system keeps them (Linux); empty on Windows, which
  // keeps one command line.
  std::vector<std::string> args;
};

// What the stop step needs of the machine.
class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // The processes running now (not the caller itself).
  virtual std::vector<ProcEntry> List() = 0;
  // Asks the process to close, as a person would: Windows posts WM_CLOSE to its visible
  // top-level windows that have no owner; Linux sends SIGTERM. Failures are ignored.
  // Linux: only a process of the last List, while it still runs the program listed then.
  virtual void AskClose(int pid) = 0;
  // Ends the process by force (TerminateProcess with code 1; SIGKILL); failures (already
  // gone, no access) are ignored. Only a process of the last List, while it still runs the
  // program listed then: a process that ended meanwhile may have left its number to another.
  virtual void Kill(int pid) = 0;
  virtual void Sleep(std::chrono::milliseconds d) = 0;
};

// This machine's table. On Windows the command line is read only for the programs the stop
// step looks at (WindowsStopRules' names): reading every process's block would cost time and
// open processes that are none of our business.
std::unique_ptr<ProcessTable> SystemProcessTable();

// Another process's command line (UTF-8). Windows: first the system's own query
// (NtQueryInformationProcess with ProcessCommandLineInformation, Windows 8.1 and later); where
// that is missing (older Windows, Wine), the text is read from the process's environment
// block (PEB -> process parameters -> CommandLine); the 32-bit installer reads a 64-bit
// process's block (Node.js x64, a 64-bit browser) through ntdll's WOW64 calls
// (NtWow64QueryInformationProcess64, NtWow64ReadVirtualMemory64). A process that is gone or
// refuses access gives none, which the stop step reads as "not one of ours". Linux: /proc/N/cmdline, the arguments
// joined by single blanks; none for a process that is gone or a zombie waiting for its parent.
std::optional<std::string> ProcessCommandLine(int pid);

// The full path of another process's program (UTF-8), for where its command line cannot be
// read. Windows: QueryFullProcessImageNameW, which a 32-bit reader can ask of a 64-bit process
// too. Linux: the target of /proc/N/exe. None for a process that is gone or refuses access.
std::optional<std::string> ProcessProgram(int pid);

}  // namespace bl
