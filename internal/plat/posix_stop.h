// Stopping everything that could hold the till's files or port on a Linux machine, and
// starting an older, hand-made till again: the work behind Posix::StopEverything and
// Posix::RestartLegacy, done natively from /proc.
//
// The order, as on Windows:
//  1. the older till's start-up loop (a shell running start-bridge.sh or start-bridge.bat) is
//     ended by force, so that it cannot start its print bridge again;
//  2. the till's browsers are asked to close (SIGTERM to each browser's main process, which
//     makes the browser save the till's data and close its window as a person would);
//  3. the wait: up to browserPolls looks, browserPollEvery apart, ending at the first look
//     that finds no till browser;
//  4. every till browser process still there is ended by force (SIGKILL);
//  5. every print bridge (Node.js running print-bridge.mjs, whoever started it) is ended by
//     force.
// Markers in command lines are compared without regard to letter case. Processes of other
// users that cannot be signalled are passed over: one process that cannot be stopped never
// keeps the next step from running.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/result.h"
#include "internal/engine/platform.h"
#include "internal/plat/posix_proclist.h"

namespace bl {

struct StopOptions {
  int browserPolls = 20;
  std::chrono::milliseconds browserPollEvery{500};
  // After the older till's start-bridge.sh was started, so that its print bridge listens
  // before its till window opens.
  std::chrono::milliseconds afterOlderBridge{3000};
  // The processes to look at; empty: ListProcesses(). Tests narrow it to processes they started.
  std::function<std::vector<ProcInfo>()> list;
};

// A till browser: a process named chromium, chromium-browser, chrome, google-chrome,
// google-chrome-stable, msedge, microsoft-edge or microsoft-edge-stable (its kernel name or
// the base name of its first argument) whose command line holds the profile folder. An empty
// profile folder, or a command line that cannot be read, makes no till browser: an empty
// profile protects every browser.
bool IsTillBrowser(const ProcInfo& p, const std::string& profile);
// A browser's main process (the one that owns its windows): no "--type=" argument, which
// Chromium gives every helper process (renderers, GPU, utilities).
bool IsBrowserMain(const ProcInfo& p);
// The older till's start-up loop: a shell (sh, bash, dash, zsh, ksh, mksh, busybox, or the
// script itself run through its first line) whose command line holds start-bridge.sh or
// start-bridge.bat.
bool IsOlderTillLoop(const ProcInfo& p);
// A print bridge: node or nodejs whose command line holds print-bridge.mjs.
bool IsPrintBridge(const ProcInfo& p);

// The stop sequence above for the till's browser-profile folder. Never fails.
void StopTill(const std::string& profile, const StopOptions& o = {});

// The older till's start scripts, in the order they are started: "bridge/linux/start-bridge.sh",
// then "bridge/linux/open-till.sh", inside its folder.
std::vector<std::string> OlderTillScripts(const LegacyInstall& l);

// Starts the older till again: for each of OlderTillScripts that exists, /bin/sh with the
// script's path as its one argument (a list, never a command text), in the till's folder,
// detached, without waiting; after start-bridge.sh, afterOlderBridge passes before the next.
// None: success, nothing started. Missing scripts are skipped; a start that fails ends it
// with that error (the later script is then not started).
Result<void> RestartOlderTill(const std::optional<LegacyInstall>& legacy, const StopOptions& o = {});

}  // namespace bl
