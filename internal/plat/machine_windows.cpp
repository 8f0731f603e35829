// The Windows machine: its names, the browser, starting the service, opening the till and
// the stop step.
#include "internal/base/fsutil.h"
#include "internal/plat/browser.h"
#include "internal/plat/env.h"
#include "internal/plat/machine.h"
#include "internal/plat/open.h"
#include "internal/plat/process_table.h"
#include "internal/plat/stop.h"

namespace bl {

std::string Windows::OS() { return "windows"; }
std::string Windows::Arch() { return WindowsArch(EnvVar); }
std::string Windows::LauncherExe() { return "brightledge-epos.exe"; }
std::string Windows::RuntimeExe() { return "node.exe"; }

BrowserFound Windows::FindBrowser() {
  for (const auto& candidate : WindowsBrowserCandidates(EnvVar))
    if (Exists(candidate)) return {candidate, true};
  return {};
}

Result<void> Windows::StartService(const Layout& l) { return StartSupervisor(l.Root, LauncherExe()); }

Result<void> Windows::OpenTill(const Layout& l) { return OpenTillWith(*this, l, FindBrowser().path); }

Result<void> Windows::StopEverything(const Layout&, const std::string& profile, const std::optional<LegacyInstall>&) {
  // The browser window is found by its profile folder, the older till's processes by their
  // command lines: the layout and the older-till record are not needed.
  StopTill(*SystemProcessTable(), WindowsStopRules(), profile);
  return Ok();
}

std::unique_ptr<Platform> MakePlatform() { return std::make_unique<Windows>(); }

}  // namespace bl
