// Stopping the till and an older till's processes, and restarting an older till, on Linux.
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <thread>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/plat/posix.h"
#include "internal/plat/posix_stop.h"
#include "internal/procs/subprocess.h"

namespace bl {

namespace {

// Stops the till on Linux by recognising processes from their names and command lines, and starts
// an older till again from its scripts. StopTill keeps a fixed order: the older till's script
// loops, then the browser, asked first and killed later, and last the print bridge. It lists the
// processes afresh for each step, because the steps before have changed them. StopOptions carries
// the waits and may supply the process list.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// An empty marker must match nothing: find() reports an empty string in any text, so an empty
// profile would make every listed browser look like the till's.
bool holds(const ProcInfo& p, const std::string& marker) {
  return !marker.empty() && lower(p.commandLine()).find(lower(marker)) != std::string::npos;
}

template <size_t N>
bool namedOneOf(const ProcInfo& p, const std::array<const char*, N>& names) {
  // Linux cuts the kernel's name to 15 characters, so a longer one such as "google-chrome-stable"
  // can match only through argv[0].
  std::string a = p.argv0Name();
  for (const char* n : names)
    if (p.comm == n || a == n) return true;
  return false;
}

constexpr std::array<const char*, 8> kBrowsers = {"chromium", "chromium-browser", "chrome", "google-chrome",
                                                  "google-chrome-stable", "msedge", "microsoft-edge",
                                                  "microsoft-edge-stable"};
constexpr std::array<const char*, 7> kShells = {"sh", "bash", "dash", "zsh", "ksh", "mksh", "busybox"};
constexpr std::array<const char*, 2> kNodes = {"node", "nodejs"};

std::vector<ProcInfo> listed(const StopOptions& o) { return o.list ? o.list() : ListProcesses(); }

// Errors (the process ended meanwhile, or belongs to someone else) are of no interest here.
void sendSignal(int pid, int sig) {
  // To kill(), pid 0 means the caller's whole process group and -1 every process it may signal; 1
  // is the init process.
  if (pid > 1) ::kill(static_cast<pid_t>(pid), sig);
}

}  // namespace

bool IsTillBrowser(const ProcInfo& p, const std::string& profile) {
  return !p.args.empty() && namedOneOf(p, kBrowsers) && holds(p, profile);
}

// Chromium marks its helper processes with an argument such as "--type=renderer"; the main process
// has none. Asking only the main one to end lets the browser close its helpers itself.
bool IsBrowserMain(const ProcInfo& p) {
  for (const auto& a : p.args)
    if (a.rfind("--type=", 0) == 0) return false;
  return true;
}

bool IsOlderTillLoop(const ProcInfo& p) {
  // The script's name alone is not enough, since an editor with the file open carries it in its
  // command line too.
  if (!holds(p, "start-bridge.sh") && !holds(p, "start-bridge.bat")) return false;
  if (namedOneOf(p, kShells)) return true;
  // A script started through its "#!" line has its own name as the kernel's name.
  return p.comm.rfind("start-bridge", 0) == 0 || p.argv0Name().rfind("start-bridge", 0) == 0;
}

bool IsPrintBridge(const ProcInfo& p) { return namedOneOf(p, kNodes) && holds(p, "print-bridge.mjs"); }

void StopTill(const std::string& profile, const StopOptions& o) {
  for (const auto& p : listed(o))
    if (IsOlderTillLoop(p)) sendSignal(p.pid, SIGKILL);

  for (const auto& p : listed(o))
    if (IsTillBrowser(p, profile) && IsBrowserMain(p)) sendSignal(p.pid, SIGTERM);

  // Helpers count here as well, so the wait lasts until the whole browser is gone. It ends after
  // browserPolls rounds at the latest, and what is left then is killed.
  auto tillBrowsers = [&] {
    std::vector<int> out;
    for (const auto& p : listed(o))
      if (IsTillBrowser(p, profile)) out.push_back(p.pid);
    return out;
  };
  for (int i = 0; i < o.browserPolls && !tillBrowsers().empty(); ++i)
    std::this_thread::sleep_for(o.browserPollEvery);
  for (int pid : tillBrowsers()) sendSignal(pid, SIGKILL);

  // Killing a shell does not end its children, so the bridge is looked for by its own command
  // line.
  for (const auto& p : listed(o))
    if (IsPrintBridge(p)) sendSignal(p.pid, SIGKILL);
}

std::vector<std::string> OlderTillScripts(const LegacyInstall& l) {
  return {Join(l.Dir, "bridge", "linux", "start-bridge.sh"), Join(l.Dir, "bridge", "linux", "open-till.sh")};
}

Result<void> RestartOlderTill(const std::optional<LegacyInstall>& legacy, const StopOptions& o) {
  if (!legacy) return Ok();
  auto scripts = OlderTillScripts(*legacy);
  for (size_t i = 0; i < scripts.size(); ++i) {
    if (!Exists(scripts[i])) continue;
    SpawnOptions so;
    // Started through sh, a script needs no executable bit.
    so.program = "/bin/sh";
    so.args = {scripts[i]};
    so.dir = legacy->Dir;
    so.creation = Detached();
    auto started = Process::Spawn(so);
    if (!started) return Fail(started.error().Wrap("start " + scripts[i]));
    // Index 0 is start-bridge.sh: the pause gives it time before open-till.sh runs, and falls away
    // when that script does not exist.
    if (i == 0) std::this_thread::sleep_for(o.afterOlderBridge);
  }
  return Ok();
}

Result<void> Posix::StopEverything(const Layout&, const std::string& profile, const std::optional<LegacyInstall>&) {
  // The browser is found by its profile folder and the older till's processes by their
  // command lines, so neither the layout nor the older-till record is needed here.
  StopTill(profile);
  return Ok();
}

Result<void> Posix::RestartLegacy(const std::optional<LegacyInstall>& legacy) { return RestartOlderTill(legacy); }

}  // namespace bl
