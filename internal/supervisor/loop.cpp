// The supervisor's cycle: one start of the print bridge per cycle, then watching it in turns.
#include "internal/supervisor/loop.h"

#include <cctype>
#include <functional>
#include <memory>
#include <thread>

#include "internal/base/abspath.h"
#include "internal/base/atomic.h"
#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/core/overlay.h"
#include "internal/core/records.h"
#include "internal/plat/process_table.h"
#include "internal/procs/lock.h"

namespace bl::supervisor {

namespace {

std::string exitText(const Result<int>& r) { return r ? ExitText(*r) : r.error().Text(); }

// The bridge's program: the release's runtime/node.exe, else runtime/node.
std::string runtimeProgram(const std::string& releaseDir) {
  std::string exe = Join(releaseDir, "runtime", "node.exe");
  return Exists(exe) ? exe : Join(releaseDir, "runtime", "node");
}

std::string absolute(const std::string& p) { return AbsolutePath(p).value_or(p); }

// The bridge's standard output and error, passed into the supervisor's log whole line by whole
// line, so that its lines and the supervisor's never mix and the log's limit is kept while the
// bridge runs. A line longer than kLongest goes in as it is, in parts; the end of the output
// closes a last line that did not end.
std::function<void(std::string_view)> relayInto(LogWriter& log) {
  constexpr size_t kLongest = 16384;
  auto pending = std::make_shared<std::string>();
  return [&log, pending](std::string_view piece) {
    if (piece.empty()) {
      if (!pending->empty()) log.Write(*pending + "\n");
      pending->clear();
      return;
    }
    pending->append(piece);
    size_t end = pending->rfind('\n');
    if (end != std::string::npos) {
      log.Write(std::string_view(*pending).substr(0, end + 1));
      pending->erase(0, end + 1);
    }
    if (pending->size() > kLongest) {
      log.Write(*pending);
      pending->clear();
    }
  };
}

// Folds letter case where the system ignores it in paths (Windows).
std::string foldPath(std::string s) {
#ifdef _WIN32
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#endif
  return s;
}

// Whether `text` holds <root>/releases/<id><tail> for a release id (no separator, blank or
// quote in it), the root made absolute; `whole`: is exactly that path.
bool namesReleasePath(const std::string& text, const std::string& root, const std::string& tail, bool whole) {
  const std::string releases = foldPath(Join(absolute(root), "releases") + FromSlash("/"));
  const std::string end = foldPath(FromSlash(tail));
  const std::string line = foldPath(text);
  for (size_t at = line.find(releases); at != std::string::npos; at = line.find(releases, at + 1)) {
    size_t stop = line.find(end, at + releases.size());
    if (stop == std::string::npos || (whole && (at != 0 || stop + end.size() != line.size()))) continue;
    std::string id = line.substr(at + releases.size(), stop - at - releases.size());
    if (!id.empty() && id.find_first_of(FromSlash("/") + " \"") == std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool IsRootsBridge(const std::string& cmdline, const std::string& root) {
  return namesReleasePath(cmdline, root, "/bridge/print-bridge.mjs", false);
}

bool IsRootsRuntime(const std::string& program, const std::string& root) {
  return namesReleasePath(program, root, "/runtime/node.exe", true) || namesReleasePath(program, root, "/runtime/node", true);
}

Loop::Loop(std::string root, const Options& options, std::unique_ptr<LogWriter> log)
    : root_(std::move(root)), layout_{root_}, opt_(options), log_(std::move(log)), delay_(options.firstDelay) {}

void Loop::Run() {
  endLeftBridge();
  while (cycle() == Next::Cycle) {
  }
}

void Loop::endLeftBridge() {
  auto st = ReadStatus(root_);
  if (!st || st->BridgePID < 5 || st->BridgePID == SelfPid()) return;
  const int pid = st->BridgePID;
  // Where the command line cannot be read (a 64-bit node.exe seen from this 32-bit program
  // where the system lacks the query for it, as under Wine), the program tells instead: the
  // runtime of one of this root's releases runs nothing but this root's bridge and its helpers.
  auto isOurs = [&] {
    if (auto cmdline = ProcessCommandLine(pid)) return IsRootsBridge(*cmdline, root_);
    auto program = ProcessProgram(pid);
    return program && IsRootsRuntime(*program, root_);
  };
  // The number may long since belong to another program: only this root's bridge is ended.
  if (!isOurs()) return;
  log_->Printf("ending the print bridge left running (pid %d)", pid);
  Kill(pid);
  // Its port is free once it is gone; the first start would otherwise find the port taken.
  auto deadline = Steady::now() + opt_.leftBridgeWait;
  while (isOurs() && Steady::now() < deadline) std::this_thread::sleep_for(milliseconds(20));
}

bool Loop::waitOrStop(milliseconds d) {
  auto deadline = Steady::now() + d;
  for (;;) {
    auto now = Steady::now();
    if (now >= deadline) return false;
    if (Exists(layout_.StopFile())) return true;
    auto left = std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1);
    std::this_thread::sleep_for(std::min(opt_.stopPoll, left));
  }
}

bool Loop::restartWait(milliseconds d) {
  if (opt_.onRestartWait) opt_.onRestartWait(d);
  return waitOrStop(d);
}

Loop::Next Loop::cycle() {
  if (Exists(layout_.StopFile())) {
    log_->Printf("stop requested");
    return Next::Stop;
  }
  auto live = ReleaseDir(root_);
  if (!live) {
    log_->Printf("no usable release yet: %s", live.error().Text().c_str());
    return waitOrStop(opt_.firstDelay) ? Next::Stop : Next::Cycle;
  }
  const std::string& release = live->current.Release;

  trial_.reset();
  healthPending_ = false;
  // Checked here, between two runs of the bridge, when its updater cannot be writing a record.
  if (auto aside = SetAsideUnreadablePending(root_); !aside)
    log_->Printf("the update record does not read and could not be set aside: %s", aside.error().Text().c_str());
  else if (*aside)
    log_->Printf("the update record does not read; set aside as %s", Base(**aside).c_str());
  if (auto pending = ReadPending(root_)) {
    // A record for another release announced a switch that did not happen or was undone.
    if (pending->To != release) ClearPending(root_);
    else trial_ = *pending;
  }
  if (trial_ && Clock::now() > Deadline(*trial_) + opt_.trialGrace) {
    failTrial("it was not tested in time");
    return Next::Cycle;
  }

  if (auto synced = SyncOverlay(root_, live->dir); !synced)
    log_->Printf("settings sync problem: %s", synced.error().Text().c_str());
  int port = ReadState(root_).state.Port;

  SpawnOptions so;
  // Both paths absolute: the command line alone then tells which root a bridge belongs to.
  so.program = absolute(runtimeProgram(live->dir));
  so.args = {absolute(Join(live->dir, "bridge", "print-bridge.mjs"))};
  so.dir = live->dir;
  so.env = {{"BL_BRIDGE_PORT", std::to_string(port)}, {"BL_EPOS_ROOT", root_}, {"BL_EPOS_RELEASE", release}};
  so.onOutput = relayInto(*log_);
  so.creation = ChildAttr();
  // A supervisor that is killed takes its bridge with it, so the port is free for the next.
  so.endWithStarter = true;

  auto startedAt = Clock::now();
  auto started = Steady::now();
  auto spawned = Process::Spawn(so);
  if (!spawned) {
    log_->Printf("could not start the print bridge: %s", spawned.error().Text().c_str());
    if (trial_) {
      failTrial("the new version would not start");
      return Next::Cycle;
    }
    return restartWait(delay_) ? Next::Stop : Next::Cycle;
  }
  std::shared_ptr<Process> bridge(std::move(*spawned));

  Status status;
  status.Release = release;
  status.SupPID = SelfPid();
  status.BridgePID = bridge->Pid();
  status.Port = port;
  status.StartedAt = UTCStamp(startedAt);
  (void)AtomicWrite(layout_.StatusFile(), EncodeStatus(status), 0644);
  log_->Printf("print bridge started (release %s, port %d, pid %d)", release.c_str(), port, bridge->Pid());
  const std::string sig = overlaySig(root_);

  auto events = std::make_shared<RunEvents>();
  std::thread watcher([bridge, events] { events->PostExit(bridge->Wait()); });
  if (trial_) startTrial(live->dir, port, events);
  Next next = watch(*bridge, *events, live->dir, sig, started);
  // Every way out of the watch has taken the exit result, so the watcher has ended.
  watcher.join();
  return next;
}

Loop::Next Loop::watch(Process& bridge, RunEvents& events, const std::string& releaseDir, const std::string& sig,
                       Steady::time_point started) {
  auto stopBridge = [&] {
    (void)bridge.Terminate();  // may fail when it has just ended; its exit result comes either way
    (void)events.WaitExit();
  };
  for (;;) {
    RunEvents::Event ev = events.Next(Steady::now() + opt_.turn, healthPending_);
    switch (ev.kind) {
      case RunEvents::Kind::Timer:
        if (Exists(layout_.StopFile())) {
          stopBridge();
          log_->Printf("print bridge stopped on request");
          return Next::Stop;
        }
        if (overlaySig(root_) != sig) {
          log_->Printf("settings changed; restarting the print bridge");
          (void)SyncOverlay(root_, releaseDir);
          stopBridge();
          delay_ = opt_.firstDelay;
          return Next::Cycle;
        }
        break;

      case RunEvents::Kind::Exit:
        log_->Printf("print bridge stopped: %s", exitText(*ev.exit).c_str());
        if (trial_) {
          failTrial("the new version stopped");
          delay_ = opt_.firstDelay;
          return Next::Cycle;
        }
        if (ReadPending(root_)) {
          // The bridge's updater switched releases and ended itself: start the new one now.
          delay_ = opt_.firstDelay;
          return Next::Cycle;
        }
        if (Steady::now() - started > opt_.longRun) delay_ = opt_.firstDelay;
        else if (delay_ < opt_.delayCap) delay_ *= 2;
        return restartWait(delay_) ? Next::Stop : Next::Cycle;

      case RunEvents::Kind::Health:
        healthPending_ = false;
        if (*ev.health) {
          passTrial();
          break;
        }
        stopBridge();
        failTrial(ev.health->error().Text());
        delay_ = opt_.firstDelay;
        return Next::Cycle;
    }
  }
}

}  // namespace bl::supervisor
