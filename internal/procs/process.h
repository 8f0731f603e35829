// Starting and watching other programs: one spawn call for every child of the two programs
// (the supervisor, the print bridge, the browser, PowerShell, cmd.exe).
//
// Windows: CreateProcessW with the arguments quoted by the MSVC rules (blanks, quotes and
// trailing backslashes survive), the window hidden, and only the handles meant for the child
// inherited (PROC_THREAD_ATTRIBUTE_HANDLE_LIST), so a detached child never keeps the
// installer's log or the supervisor's lock. POSIX: posix_spawn, setsid for detached
// children; every other descriptor is close-on-exec.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/core/error.h"

namespace bl {

// Creation settings. Windows flag values: ChildAttr = CREATE_NO_WINDOW (0x08000000);
// Detached = CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS (0x08000208).
enum class Creation : uint32_t { ChildAttr = 0x08000000u, Detached = 0x08000208u };
inline Creation ChildAttr() { return Creation::ChildAttr; }
inline Creation Detached() { return Creation::Detached; }

// A file opened for appending whose handle a child can be given as standard output and
// error (the supervisor's bridge log). Not inheritable except by the child it is given to.
class OutputFile {
 public:
  static Result<std::unique_ptr<OutputFile>> OpenAppend(const std::string& path);
  ~OutputFile();
  // One write of the whole text (lines of several writers stay whole).
  void Write(const std::string& text);
  intptr_t native() const { return h_; }

 private:
  explicit OutputFile(intptr_t h) : h_(h) {}
  intptr_t h_;
};

struct SpawnOptions {
  std::string program;            // full path, or a bare name looked up on the search path
  std::vector<std::string> args;  // after the program name
  std::string dir;                // working folder; empty: the caller's
  // Added after the inherited environment; each replaces an inherited variable of the same
  // name (case-insensitively on Windows).
  std::vector<std::pair<std::string, std::string>> env;
  OutputFile* output = nullptr;   // standard output and error; none: no output (null device)
  // Collect standard output and error into a buffer instead (read by Wait()).
  bool captureOutput = false;
  Creation creation = Creation::ChildAttr;
};

class Process {
 public:
  static Result<std::unique_ptr<Process>> Spawn(const SpawnOptions& o);
  ~Process();  // lets go of the handle; never waits or kills

  int Pid() const;
  // Waits for the end; the exit code (128+signal on POSIX for a killed child).
  Result<int> Wait();
  // Waits at most `limit`; nullopt when still running.
  std::optional<int> WaitFor(std::chrono::milliseconds limit);
  // Forced, immediate end. Errors (already ended) are ignored by callers.
  Result<void> Terminate();
  // Captured output (with captureOutput), complete after Wait() returned.
  const std::string& Output() const;

 private:
  struct Impl;
  explicit Process(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// "exit status N" for a non-zero code, as records print an exit result.
std::string ExitText(int code);

// The running program's own full path (empty when the system cannot tell) and process number.
std::string SelfPath();
int SelfPid();

}  // namespace bl
