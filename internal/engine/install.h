// The installer engine's entry: one transactional install, update, repair or check run.
//
// Install never fails by other means than its Result: every outcome, good or bad, comes back
// as one Result with one plain sentence for venue staff. From the moment its journal is on
// disk (data/run/upgrade.journal.json) any failure rolls the root back to the previous
// version, and a run that never finished is rolled back by the next one before it starts.
//
// The engine reaches the operating system only through Platform (platform.h) and the few
// probes below (the supervisor's lock, ending a process, the port probe, the live health
// check), which default to the real ones and which the engine's tests replace.
//
// These types live in bl::engine because the run's Result would otherwise clash with the
// Result<T> error type of the whole code base.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "internal/base/atomic.h"
#include "internal/base/fstree.h"
#include "internal/base/fsutil.h"
#include "internal/base/result.h"
#include "internal/core/manifest.h"
#include "internal/engine/platform.h"

namespace bl::engine {

inline constexpr int kSteps = 9;

// What a run does to the root, decided in step 1.
enum class InstallMode {
  New,              // no installation here yet
  Upgrade,          // another release is installed
  Repair,           // this very release is installed
  FromOlderFolder,  // an older, hand-made till is carried over
};
// The mode's text in the journal, BACKUP.json, the log and Result::Mode: "new", "upgrade",
// "repair", "update-from-older-folder".
const char* ModeText(InstallMode m);

// Returned by an AfterSwitch hook to abandon the run on the spot, exactly as if the computer
// had lost power: no rollback, the journal stays for the next run. Text "simulated power cut".
const Error& ErrSimulatedPowerCut();

// The caller's context. The front end passes a background one; no step consults it, so a run
// cannot be cancelled once started.
struct Context {};

// The progress sink. Every call arrives on the thread that runs Install.
class UI {
 public:
  virtual ~UI() = default;
  virtual void Step(int number, int total, const std::string& title) = 0;
  virtual void Detail(const std::string& text) = 0;
  virtual void Warn(const std::string& text) = 0;
};

class NopUI final : public UI {
 public:
  void Step(int, int, const std::string&) override {}
  void Detail(const std::string&) override {}
  void Warn(const std::string&) override {}
};

// Every fixed duration of the engine, with the system's values. Tests shorten them.
struct Timing {
  // Stopping the supervisor: its lock is tested up to lockPolls times, lockPollEvery apart.
  int lockPolls = 40;
  std::chrono::milliseconds lockPollEvery{250};
  // After ending the bridge and the supervisor by force.
  std::chrono::milliseconds afterKill{800};
  // Waiting for the till's port to come free: portPolls tests, portPollEvery apart.
  int portPolls = 20;
  std::chrono::milliseconds portPollEvery{300};
  // Live check of the new version when Options::HealthTimeout is zero.
  std::chrono::nanoseconds health{std::chrono::seconds(45)};
  // Live check of the previous version after a rollback (never HealthTimeout).
  std::chrono::milliseconds rollbackHealth{std::chrono::seconds(40)};
  // A run's stamp (YYYYMMDD-hhmmss) names its backup folder; when a folder of that name
  // exists already (two runs within one second), the stamp is taken again every
  // stampPollEvery until the clock has moved on, at most stampPolls times.
  int stampPolls = 20;
  std::chrono::milliseconds stampPollEvery{100};
  // Record writes and the launcher's rename (20 attempts, 250 ms apart).
  RetryPolicy renames;
  // Removals of release, staging, backup and bin folders (5 attempts, 300 ms apart).
  RemovePolicy removals;
};

// The engine's probes outside Platform. An empty member means the real one (IsLocked, Kill,
// PortFree, HealthCheck, the present local time as the run's stamp YYYYMMDD-hhmmss).
struct Probes {
  std::function<bool(const std::string& root)> isLocked;
  std::function<void(int pid)> kill;
  std::function<bool(int port)> portFree;
  std::function<Result<void>(const std::string& root, const std::vector<FileEntry>& files, const std::string& release,
                             int port, std::chrono::milliseconds limit)>
      healthCheck;
  std::function<std::string()> runStamp;
};

struct Options {
  const FileTree* FS = nullptr;               // the payload: MANIFEST.json, app/, launcher/, runtime/ (required)
  ::bl::Platform* Platform = nullptr;         // every machine-specific operation (required)
  std::string Root;                           // install root; empty: Platform->DefaultRoot()
  int Port = 0;                               // non-zero overrides the stored port
  std::string SourceDir;                      // folder of the installer program (venue files beside it)
  bool NoLaunch = false;                      // do not open the till at the end
  bool AllowOlder = false;                    // allow an older build over a newer one
  bool Check = false;                         // look and report only
  std::chrono::nanoseconds HealthTimeout{0};  // live-check time; exactly zero: Timing::health
  ::bl::engine::UI* UI = nullptr;             // progress sink; none: NopUI
  // Called once right after the switch and the shortcut set-up (step 7); returning
  // ErrSimulatedPowerCut abandons the run as a power cut would.
  std::function<Result<void>()> AfterSwitch;
  Timing timing;
  Probes probes;
};

struct Result {
  bool OK = false;
  std::string Mode;         // ModeText of the mode; "check:" + that for a check-only run
  InstallMode Kind = InstallMode::New;  // the mode itself, for comparing (a check run's too)
  std::string Release;      // the payload's release id (also when unpacked under a suffixed name)
  std::string AppVersion;   // the payload's app version (empty when its contents list was unusable)
  bool RolledBack = false;  // a rollback was attempted after a failure
  bool Restored = false;    // and it put everything back: the previous version runs again
  std::string Root;         // the install root used
  std::string BackupDir;    // this run's backup folder
  std::string Plain;        // the one sentence for venue staff
  std::string TechError;    // the failure's technical text, as logged after "ERROR"; empty on success
  std::vector<std::string> Warnings;
  std::string LogFile;  // data/logs/install.log under the root
};

// Runs one install on the caller's thread and returns its outcome. Starts no threads, takes no
// lock against a second run on the same root. Nothing escapes it: an unexpected failure is
// caught, logged as "PANIC ..." and reported with its own sentence (no rollback; a journal on
// disk stays for the next run).
Result Install(const Context& ctx, Options opts);

}  // namespace bl::engine
