// The Windows machine: the operations the launcher needs.
#include "internal/base/fsutil.h"
#include "internal/plat/browser.h"
#include "internal/plat/env.h"
#include "internal/plat/open.h"
#include "internal/plat/windows.h"

namespace bl {

// Answers for a Windows machine with fixed names and with helpers that read the environment
// through EnvVar; OpenTill looks for the browser anew on each call and passes an empty path when
// there is none.
std::string Windows::OS() { return "windows"; }
std::string Windows::Arch() { return WindowsArch(EnvVar); }
std::string Windows::LauncherExe() { return "brightledge-epos.exe"; }
std::string Windows::RuntimeExe() { return "node.exe"; }

BrowserFound Windows::FindBrowser() {
  // The candidates' order decides, and existing is enough: the file is not tried out.
  for (const auto& candidate : WindowsBrowserCandidates(EnvVar))
    if (Exists(candidate)) return {candidate, true};
  return {};
}

Result<void> Windows::StartService(const Layout& l) { return StartSupervisor(l.Root, LauncherExe()); }

Result<void> Windows::OpenTill(const Layout& l) { return OpenTillWith(*this, l, FindBrowser().path); }

}  // namespace bl
