// Stopping everything that could hold the till's files or port, written once for both
// systems over the machine's process table (process_table.h). The steps and their order:
//  1. every older till's start-up loop (which would otherwise start its print bridge again)
//     is ended by force;
//  2. every till browser is asked to close its windows, as a person would, so that the
//     browser writes the till's saved data to disk;
//  3. the wait: up to closeChecks looks, closeEvery apart, ending at the first look that
//     finds no till browser (20 x 500 ms: at most 10 s);
//  4. every till browser still running is ended by force;
//  5. every print bridge (Node.js running print-bridge.mjs, whichever program started it) is
//     ended by force.
// A failure to stop one process never keeps the next one or the next step from running.
//
// What counts as which process is each system's StopRules: data, so that both systems' rules
// are tried on either.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "internal/plat/process_table.h"

namespace bl {

struct StopRules {
  std::vector<std::string> browsers;     // program names of the browsers that run the till
  std::vector<std::string> shells;       // programs that run an older till's start-up loop
  std::vector<std::string> loopScripts;  // the loop's script, one of which its command line holds
  std::vector<std::string> nodes;        // program names of Node.js
  bool namesIgnoreCase = false;          // program names compared without regard to letter case
  // A script started through its "#!" line goes by its own name: a process named like the
  // loop's script ("start-bridge...") counts as a shell.
  bool scriptsGoByTheirName = false;
  // Only a browser's main process (no "--type=" argument, which Chromium gives its helpers)
  // is asked to close; its helpers go with it, or with the forced end.
  bool askOnlyMainProcess = false;
};

// Windows: chrome.exe and msedge.exe; cmd.exe running start-bridge.bat; node.exe; names in
// any letter case.
const StopRules& WindowsStopRules();
// Linux: chromium, chromium-browser, chrome, google-chrome, google-chrome-stable, msedge,
// microsoft-edge, microsoft-edge-stable; sh, bash, dash, zsh, ksh, mksh or busybox (or the
// script itself) running start-bridge.sh or start-bridge.bat; node or nodejs; names exactly.
const StopRules& LinuxStopRules();

// Markers in command lines are compared without regard to letter case everywhere; a command
// line that could not be read never matches, so such a process is left alone.
//
// A till browser: a browser whose command line holds the profile folder. An empty profile
// makes no till browser: it protects every browser.
bool IsTillBrowser(const ProcEntry& p, const std::string& profile, const StopRules& r);
// A browser's main process: no "--type=" argument.
bool IsBrowserMain(const ProcEntry& p);
// The older till's start-up loop: a shell whose command line holds one of the loop scripts.
bool IsOlderTillLoop(const ProcEntry& p, const StopRules& r);
// A print bridge: Node.js whose command line holds print-bridge.mjs.
bool IsPrintBridge(const ProcEntry& p, const StopRules& r);

struct StopOptions {
  int closeChecks = 20;                       // looks for till browsers after asking them to close
  std::chrono::milliseconds closeEvery{500};  // the pause before each look
};

// The five steps above for the till's browser-profile folder. Never fails.
void StopTill(ProcessTable& t, const StopRules& r, const std::string& profile, const StopOptions& o = {});

}  // namespace bl
