// The supervisor: the launcher's `supervise` command. It keeps the print bridge (Node.js on
// bridge/print-bridge.mjs of the live release) running for one install root, records what it
// started in data/run/status.json, restarts the bridge with a growing delay when it stops and at
// once when the venue's printer or card-terminal settings change, ends on the stop request
// data/run/stop-request, and carries out the live trial of an online update that the bridge's
// updater has switched to (rolling it back when it fails).
//
// Its only outputs are the status record, its own "[supervisor]" lines in data/logs/bridge.log
// (into which it also relays the bridge's standard output and error, keeping the log's limit
// while the bridge runs), and the update result file.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "internal/base/result.h"

namespace bl::supervisor {

using std::chrono::milliseconds;

// Every fixed duration of the supervisor. The defaults are the system's; tests shorten the ones
// whose length is not what they test.
struct Options {
  milliseconds turn{400};            // one watch turn: stop request and settings looked at
  milliseconds stopPoll{250};        // how often a wait looks for the stop request
  milliseconds firstDelay{3000};     // first restart delay; also the wait while no release is usable
  milliseconds delayCap{30000};      // the delay is doubled only while below this
  milliseconds longRun{60000};       // a run longer than this resets the delay
  milliseconds trialGrace{20000};    // a trial record this far past its deadline fails untested
  milliseconds trialMinCheck{15000};  // least time a trial's health check gets
  milliseconds leftBridgeWait{5000};  // longest wait for a left-over bridge to end once killed
  int64_t logRotateAbove = 2000000;  // bridge.log is set aside above this many bytes, at start and while it runs
  // Called with the length of every restart wait after the bridge stopped by itself or could
  // not be started, just before the wait begins. Lets tests follow the delays without timing them.
  std::function<void(milliseconds)> onRestartWait;
};

// Runs the supervisor for `root` (used exactly as given, also for BL_EPOS_ROOT). Returns nothing
// when it stopped on request, or at once, having touched no file, when another process already
// holds the root's single-instance lock; returns an error only when the lock could not be taken
// for another reason. It does not return otherwise.
Result<void> Run(const std::string& root, const Options& options = {});

// The settings signature: "bridge.config.json=<sha256>;dojo.config.json=<sha256>;" for those of
// the two files in root/data whose digest can be computed, in that order; empty with neither.
std::string overlaySig(const std::string& root);

}  // namespace bl::supervisor
