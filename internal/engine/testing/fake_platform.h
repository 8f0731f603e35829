// A recording stand-in for the machine, for the installer engine's tests and the crash
// driver: it reports whatever machine a test describes (architecture, free space or its
// error, browser, older till), records every call in order, can fail any operation on demand,
// and runs hooks from StartService, OpenTill and StopEverything. It also models the three
// things outside Platform that the engine probes (the supervisor's lock, the till's port and
// the live check; see engine::Probes), so that stopping and testing can be scripted too.
//
// Shortcuts are modelled as one flag: SetupShortcuts sets it, BackupShortcuts saves it as a
// file in the folder it is given, RestoreShortcuts sets it from that folder. The uninstall
// entry likewise: WriteUninstallEntry sets `entry` (with the root it names), the backup saves
// it (or that there is none) as a file, the restore puts back exactly that.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/atomic.h"
#include "internal/base/file.h"
#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/engine/install.h"
#include "internal/engine/platform.h"

namespace bl::testing {

class FakePlatform : public Platform {
 public:
  // A failure on demand: every call of the operation fails, or only its onCall-th (from 1).
  struct Failure {
    Error err = Error::New("failure on demand");
    int onCall = 0;
  };

  // The machine.
  std::string arch = "win-x64";
  std::string os = "windows";
  std::string defaultRoot;
  // CheckSystem's answer: none, or why the payload cannot run here.
  std::optional<Error> unsupported;
  Result<uint64_t> freeBytes = uint64_t(1) << 40;
  BrowserFound browser{"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe", true};
  std::optional<LegacyInstall> legacy;
  std::string launcherExe = "brightledge-epos.exe";

  // Operation name ("StartService", "SetupShortcuts", ...) -> its failure.
  std::map<std::string, Failure> failures;
  // Run inside the operation before its result is decided; a hook's error is the result.
  std::function<Result<void>(const Layout&)> onStartService;
  std::function<Result<void>(const Layout&)> onOpenTill;
  std::function<void(const Layout&)> onStopEverything;
  std::function<void(const std::string& folder)> onBackupShortcuts;

  // The supervisor as the lock probe sees it. None: no lock. Obeys: the lock goes once a stop
  // request has been on disk for `obeyAfterPolls` probes. Ignores: the lock stays until the
  // supervisor's process number (from status.json) is killed; Stuck: it stays even then.
  enum class Supervisor { None, Obeys, Ignores, Stuck };
  Supervisor supervisor = Supervisor::None;
  int obeyAfterPolls = 2;
  int supervisorPid = 0;  // set by the test to what status.json says
  // The port probe answers "taken" this many times before it answers "free" (-1: always taken).
  int portBusyPolls = 0;
  // The live check's answer, by call (release, port); empty: success.
  std::function<Result<void>(const std::string& release, int port)> health;

  // What happened, in order: "Arch", "FreeBytes <path>", "StartService", "Kill 42", ...
  std::vector<std::string> calls;
  std::vector<int> killed;
  bool shortcuts = false;
  struct Entry {
    std::string root, version;
    uint64_t sizeKB = 0;
    bool operator==(const Entry&) const = default;
  };
  std::optional<Entry> entry;
  struct HealthCall {
    std::string release;
    int port;
    std::chrono::milliseconds limit;
    size_t files;
  };
  std::vector<HealthCall> healthCalls;

  // Forgets what happened so far (calls, call numbers for onCall, kills, live checks); the
  // machine's description and the scripted failures stay.
  void forget() {
    calls.clear();
    killed.clear();
    healthCalls.clear();
    callNo_.clear();
  }

  int count(const std::string& op) const {
    int n = 0;
    for (const auto& c : calls)
      if (c == op || c.rfind(op + " ", 0) == 0) ++n;
    return n;
  }

  engine::Probes probes() {
    engine::Probes p;
    p.isLocked = [this](const std::string& root) {
      calls.push_back("IsLocked");
      switch (supervisor) {
        case Supervisor::None:
          return false;
        case Supervisor::Obeys:
          if (Exists(Layout{root}.StopFile()) && ++obeyPolls_ > obeyAfterPolls) supervisor = Supervisor::None;
          return supervisor != Supervisor::None;
        default:
          return true;
      }
    };
    p.kill = [this](int pid) {
      calls.push_back("Kill " + std::to_string(pid));
      killed.push_back(pid);
      if (supervisor == Supervisor::Ignores && pid == supervisorPid) supervisor = Supervisor::None;
    };
    p.portFree = [this](int port) {
      calls.push_back("PortFree " + std::to_string(port));
      if (portBusyPolls < 0) return false;
      if (portBusyPolls > 0) {
        --portBusyPolls;
        return false;
      }
      return true;
    };
    p.healthCheck = [this](const std::string&, const std::vector<FileEntry>& files, const std::string& release,
                           int port, std::chrono::milliseconds limit) -> Result<void> {
      calls.push_back("HealthCheck " + release);
      healthCalls.push_back({release, port, limit, files.size()});
      return health ? health(release, port) : Ok();
    };
    return p;
  }

  // Platform.
  std::string Arch() override {
    calls.push_back("Arch");
    return arch;
  }
  Result<void> BackupShortcuts(const std::string& folder) override {
    calls.push_back("BackupShortcuts");
    if (onBackupShortcuts) onBackupShortcuts(folder);
    if (auto f = failed("BackupShortcuts")) return Fail(*f);
    if (shortcuts) return AtomicWrite(Join(folder, kShortcutFile), "shortcut");
    return Ok();
  }
  Result<void> CheckSystem() override {
    calls.push_back("CheckSystem");
    if (unsupported) return Fail(*unsupported);
    return Ok();
  }
  std::string DefaultRoot() override {
    calls.push_back("DefaultRoot");
    return defaultRoot;
  }
  BrowserFound FindBrowser() override {
    calls.push_back("FindBrowser");
    return browser;
  }
  std::optional<LegacyInstall> FindLegacy() override {
    calls.push_back("FindLegacy");
    return legacy;
  }
  Result<uint64_t> FreeBytes(const std::string& path) override {
    calls.push_back("FreeBytes " + path);
    return freeBytes;
  }
  std::string LauncherExe() override {
    calls.push_back("LauncherExe");
    return launcherExe;
  }
  std::string OS() override {
    calls.push_back("OS");
    return os;
  }
  Result<void> OpenTill(const Layout& l) override {
    calls.push_back("OpenTill");
    if (onOpenTill)
      if (auto ok = onOpenTill(l); !ok) return ok;
    if (auto f = failed("OpenTill")) return Fail(*f);
    return Ok();
  }
  Result<void> RestartLegacy(const std::optional<LegacyInstall>& older) override {
    calls.push_back("RestartLegacy " + (older ? older->Dir : std::string("-")));
    if (auto f = failed("RestartLegacy")) return Fail(*f);
    return Ok();
  }
  Result<void> RestoreShortcuts(const std::string& folder) override {
    calls.push_back("RestoreShortcuts");
    if (auto f = failed("RestoreShortcuts")) return Fail(*f);
    shortcuts = Exists(Join(folder, kShortcutFile));
    return Ok();
  }
  Result<void> WriteUninstallEntry(const Layout& l, const UninstallInfo& info) override {
    calls.push_back("WriteUninstallEntry " + info.version);
    if (auto f = failed("WriteUninstallEntry")) return Fail(*f);
    entry = Entry{l.Root, info.version, info.sizeKB};
    return Ok();
  }
  Result<void> BackupUninstallEntry(const std::string& folder) override {
    calls.push_back("BackupUninstallEntry");
    if (auto f = failed("BackupUninstallEntry")) return Fail(*f);
    return AtomicWrite(Join(folder, kEntryFile),
                       entry ? entry->root + "\n" + entry->version + "\n" + std::to_string(entry->sizeKB) : "none");
  }
  Result<void> RestoreUninstallEntry(const std::string& folder) override {
    calls.push_back("RestoreUninstallEntry");
    if (auto f = failed("RestoreUninstallEntry")) return Fail(*f);
    auto saved = ReadAll(Join(folder, kEntryFile));
    if (!saved) return Ok();
    if (*saved == "none") {
      entry.reset();
      return Ok();
    }
    const size_t a = saved->find('\n'), b = saved->find('\n', a + 1);
    entry = Entry{saved->substr(0, a), saved->substr(a + 1, b - a - 1), std::stoull(saved->substr(b + 1))};
    return Ok();
  }
  Result<void> RemoveUninstallEntry(const Layout& l) override {
    calls.push_back("RemoveUninstallEntry");
    if (auto f = failed("RemoveUninstallEntry")) return Fail(*f);
    if (entry && entry->root == l.Root) entry.reset();
    return Ok();
  }
  std::string RuntimeExe() override {
    calls.push_back("RuntimeExe");
    return "node.exe";
  }
  Result<void> SetupShortcuts(const Layout&, const std::string& browserPath) override {
    calls.push_back("SetupShortcuts " + browserPath);
    if (auto f = failed("SetupShortcuts")) return Fail(*f);
    shortcuts = true;
    return Ok();
  }
  Result<void> StartService(const Layout& l) override {
    calls.push_back("StartService");
    if (onStartService)
      if (auto ok = onStartService(l); !ok) return ok;
    if (auto f = failed("StartService")) return Fail(*f);
    return Ok();
  }
  Result<void> StopEverything(const Layout& l, const std::string& profile,
                              const std::optional<LegacyInstall>& older) override {
    calls.push_back("StopEverything " + profile + " " + (older ? older->Dir : std::string("-")));
    if (onStopEverything) onStopEverything(l);
    if (auto f = failed("StopEverything")) return Fail(*f);
    return Ok();
  }

  static constexpr const char* kShortcutFile = "Brightledge EPOS.lnk";
  static constexpr const char* kEntryFile = "uninstall-entry";

 private:
  std::optional<Error> failed(const std::string& op) {
    int n = ++callNo_[op];
    auto it = failures.find(op);
    if (it == failures.end()) return std::nullopt;
    if (it->second.onCall != 0 && it->second.onCall != n) return std::nullopt;
    return it->second.err;
  }
  std::map<std::string, int> callNo_;
  int obeyPolls_ = 0;
};

}  // namespace bl::testing
