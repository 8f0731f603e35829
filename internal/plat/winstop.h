// Stopping everything that could hold the till's files or port on a Windows machine, done
// natively instead of through a PowerShell script: a process snapshot, each process's command
// line, WM_CLOSE to a browser's windows and forced ends. The steps and their order:
//  1. every cmd.exe whose command line holds "start-bridge.bat" (the older till's start-up
//     loop, which would otherwise start its print bridge again) is ended by force;
//  2. every till browser is asked to close its windows, as a person would, so that the
//     browser writes the till's saved data to disk;
//  3. the wait: up to closeChecks looks, closeEvery apart, leaving at the first look that
//     finds no till browser (20 x 500 ms: at most 10 s);
//  4. every till browser still running is ended by force;
//  5. every node.exe whose command line holds "print-bridge.mjs" (a print bridge, whichever
//     program started it) is ended by force.
// Program names and markers are compared without regard to letter case. A failure to stop one
// process never keeps the next one or the next step from running.
//
// The logic runs over an injected process table, so the matching and the order are tested on
// any system; SystemProcessTable() (winprocs.h) is the real one.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace bl {

struct WindowsProc {
  int pid = 0;
  std::string name;                    // the program's file name, "chrome.exe"
  std::optional<std::string> cmdline;  // none when it could not be read
};

// What the stop step needs of the machine.
class WindowsProcessTable {
 public:
  virtual ~WindowsProcessTable() = default;
  // The processes running now (not the caller itself).
  virtual std::vector<WindowsProc> List() = 0;
  // Posts WM_CLOSE to the process's visible top-level windows; failures are ignored.
  virtual void AskClose(int pid) = 0;
  // Ends the process by force; failures (already gone, no access) are ignored.
  virtual void Kill(int pid) = 0;
  virtual void Sleep(std::chrono::milliseconds d) = 0;
};

struct WindowsStopOptions {
  int closeChecks = 20;                        // looks for till browsers after asking them to close
  std::chrono::milliseconds closeEvery{500};  // the pause before each look
};

// chrome.exe or msedge.exe whose command line holds `profile` (letter case ignored). An empty
// profile, or a command line that could not be read, makes no till browser.
bool IsWindowsTillBrowser(const WindowsProc& p, const std::string& profile);
// cmd.exe whose command line holds "start-bridge.bat".
bool IsWindowsOlderTillLoop(const WindowsProc& p);
// node.exe whose command line holds "print-bridge.mjs".
bool IsWindowsPrintBridge(const WindowsProc& p);

// The five steps above for the till's browser-profile folder. Never fails.
void StopWindowsTill(WindowsProcessTable& t, const std::string& profile, const WindowsStopOptions& o = {});

}  // namespace bl
