// Starting and watching other programs: one spawn call for every child of the two programs
// (the supervisor, the print bridge, the browser, PowerShell, cmd.exe).
//
// Windows: CreateProcessW with the arguments quoted by the MSVC rules (blanks, quotes and
// trailing backslashes survive), the window hidden (SW_HIDE), and only the handles meant for
// the child inherited (PROC_THREAD_ATTRIBUTE_HANDLE_LIST), so a detached child never keeps
// the installer's log or the supervisor's lock.
// POSIX: posix_spawn (fork and exec for a child that ends with its starter, see SpawnOptions);
// Detached adds setsid, so the child has its own session and outlives
// its starter's terminal. Every descriptor other than the child's standard input, output and
// error is closed in the child, whether or not its owner marked it close-on-exec.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/file.h"
#include "internal/base/result.h"

namespace bl {

// Creation settings. Windows flag values: ChildAttr = CREATE_NO_WINDOW (0x08000000);
// Detached = CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS (0x08000208).
// (CreateProcessW is also given CREATE_UNICODE_ENVIRONMENT and EXTENDED_STARTUPINFO_PRESENT,
// which only describe the call's own arguments.) On POSIX, Detached means a new session.
enum class Creation : uint32_t { ChildAttr = 0x08000000u, Detached = 0x08000208u };
inline Creation ChildAttr() { return Creation::ChildAttr; }
inline Creation Detached() { return Creation::Detached; }

struct SpawnOptions {
  // A path (relative ones are taken from the caller's working folder, not `dir`), or a bare
  // name without a folder part, looked up in the folders of the caller's PATH (on Windows
  // with ".exe" added when the name has no extension; the program's own folder and the
  // working folder are not searched, so a file planted beside the installer is never run).
  std::string program;
  std::vector<std::string> args;  // after the program name; passed exactly
  std::string dir;                // working folder; empty: the caller's
  // Added after the inherited environment; each replaces an inherited variable of the same
  // name (case-insensitively on Windows, where "path" and "PATH" are one variable; exactly on
  // POSIX, where they are two). A name given twice: the later value counts.
  std::vector<std::pair<std::string, std::string>> env;
  // Standard output and error: a file opened for appending (File::OpenAppend), whose handle
  // the child alone is given (the supervisor's bridge log); none (and no capture): the null
  // device.
  const File* output = nullptr;
  // Collect standard output and error into one buffer instead (read on a thread, so a child
  // that prints a lot never blocks; complete once Wait() returned). Not with `output`.
  // A grandchild that keeps the streams open keeps Wait() waiting.
  bool captureOutput = false;
  // Or hand standard output and error, piece by piece as they come, to this function, called
  // on a reader thread (one call at a time), then once with an empty piece when the output
  // ends; Wait() returns after that last call. Not with `output` or captureOutput.
  std::function<void(std::string_view)> onOutput;
  // Standard input a pipe written with WriteInput(); otherwise the null device.
  bool pipeInput = false;
  Creation creation = Creation::ChildAttr;
  // The child ends when this program ends, however it ends (a crash, a forced end). Windows:
  // it is put, before it runs, into a job of this program's with kill-on-close, which the system
  // closes with the program's last handle; the child's own children go into the job with it
  // unless they break away. Where the job cannot take it (a job that forbids nesting, before
  // Windows 8) it runs without. Linux: the parent-death signal SIGKILL is set in the child
  // before it runs the program, and the child gives up when its parent is already gone by
  // then. That signal follows the thread that started the child, so start such a child from
  // a thread that lives as long as the child should.
  bool endWithStarter = false;
};

// A started child. Wait, WaitFor and Terminate may be called from different threads (an
// exit watcher waits while the loop terminates); they never touch a recycled process number.
//
// Dropping the object lets go of the child without waiting or killing: it runs on. On POSIX
// a child that has not been waited for is then reaped by a background thread when it ends,
// so a detached child of a long-lived parent never lingers as a zombie.
class Process {
 public:
  // Error texts: `exec: "<name>": executable file not found in %PATH%` ($PATH on POSIX) for a
  // bare name that is not found; "<call>(<program>): <system's reason>" for a failed start.
  static Result<std::unique_ptr<Process>> Spawn(const SpawnOptions& o);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  int Pid() const;
  // Waits for the end; the exit code (128+signal on POSIX for a child ended by a signal).
  // Once it returned, every later call returns the same code.
  Result<int> Wait();
  // Waits at most `limit`; nullopt while still running (or when waiting failed). With
  // captureOutput it also waits for the output to end, as Wait does.
  std::optional<int> WaitFor(std::chrono::milliseconds limit);
  // Forced, immediate end (TerminateProcess with code 1; SIGKILL). An error when the child
  // has already ended and was waited for; callers usually ignore it.
  Result<void> Terminate();
  // Captured output (with captureOutput), complete after Wait() returned.
  const std::string& Output() const;
  // With pipeInput: writes all of `text` to the child's standard input (blocks while the pipe
  // is full). Fails when the child closed its input or ended; never raises SIGPIPE.
  Result<void> WriteInput(std::string_view text);
  // With pipeInput: closes the child's standard input (it then reads end of input).
  void CloseInput();

 private:
  struct Impl;
  explicit Process(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// An exit result as records print it: "<nil>" for 0, otherwise "exit status N".
std::string ExitText(int code);

// The running program's own full path (empty when the system cannot tell) and process number.
std::string SelfPath();
int SelfPid();

}  // namespace bl
