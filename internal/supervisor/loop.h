// The supervisor's state while Run runs, shared by the cycle (loop.cpp) and the update trial
// (trial.cpp). Everything here lives on Run's thread; the exit watcher and the health task reach
// it only through a run's RunEvents.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "internal/base/clock.h"
#include "internal/base/log.h"
#include "internal/core/layout.h"
#include "internal/procs/subprocess.h"
#include "internal/supervisor/events.h"
#include "internal/supervisor/supervisor.h"
#include "internal/update/update.h"

namespace bl::supervisor {

// Whether a command line runs print-bridge.mjs of one of `root`'s releases (the root made
// absolute; letter case ignored on Windows).
bool IsRootsBridge(const std::string& cmdline, const std::string& root);
// Whether a program's full path is the runtime of one of `root`'s releases
// (<root>/releases/<id>/runtime/node.exe, or node on Linux).
bool IsRootsRuntime(const std::string& program, const std::string& root);

class Loop {
 public:
  Loop(std::string root, const Options& options, std::unique_ptr<LogWriter> log);
  // Runs cycles until a stop request is seen.
  void Run();

 private:
  enum class Next { Cycle, Stop };

  // Ends the bridge that status.json names when it is still running and is this root's (its
  // command line names print-bridge.mjs of one of the root's releases; where the command line
  // cannot be read, its program is a release's runtime): one left by a supervisor
  // that ended without ending it, which would keep the port from every bridge started here.
  void endLeftBridge();
  Next cycle();
  // Watches one bridge run until it ends the cycle or Run; `sig` is the settings signature
  // taken just after the start.
  Next watch(Process& bridge, RunEvents& events, const std::string& releaseDir, const std::string& sig,
             Steady::time_point started);
  // True when a stop request was seen within `d` (looked for every stopPoll).
  bool waitOrStop(milliseconds d);
  // waitOrStop for a restart delay, shown to the options' observer first.
  bool restartWait(milliseconds d);

  // The update trial (trial.cpp).
  void startTrial(const std::string& releaseDir, int port, const std::shared_ptr<RunEvents>& events);
  void passTrial();
  void failTrial(const std::string& reason);

  std::string root_;
  Layout layout_;
  Options opt_;
  std::unique_ptr<LogWriter> log_;  // "[supervisor]" lines, and the bridge's output relayed into it
  milliseconds delay_;
  std::optional<Pending> trial_;  // the online update the present run is testing
  bool healthPending_ = false;    // a health outcome of the present trial is still to come
};

}  // namespace bl::supervisor
