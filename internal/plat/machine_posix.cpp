// A Linux machine: its names, the browser, starting the service, opening the till and the
// stop step.
#include <sys/stat.h>
#include <unistd.h>

#include "internal/base/path.h"
#include "internal/plat/browser.h"
#include "internal/plat/env.h"
#include "internal/plat/machine.h"
#include "internal/plat/open.h"
#include "internal/plat/process_table.h"
#include "internal/plat/stop.h"

namespace bl {

std::string Posix::OS() { return "linux"; }
std::string Posix::Arch() { return "linux-x64"; }
std::string Posix::LauncherExe() { return "brightledge-epos"; }
std::string Posix::RuntimeExe() { return "node"; }
Result<void> Posix::CheckSystem() { return Ok(); }

std::string FindOnPath(const std::string& name, const std::string& pathList) {
  size_t start = 0;
  while (start <= pathList.size()) {
    size_t end = pathList.find(':', start);
    if (end == std::string::npos) end = pathList.size();
    std::string dir = pathList.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;
    std::string candidate = Join(dir, name);
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

BrowserFound Posix::FindBrowser() {
  std::string path = EnvVar("PATH");
  for (const auto& name : LinuxBrowserNames())
    if (auto found = FindOnPath(name, path); !found.empty()) return {found, true};
  return {};
}

Result<void> Posix::StartService(const Layout& l) { return StartSupervisor(l.Root, LauncherExe()); }

Result<void> Posix::OpenTill(const Layout& l) { return OpenTillWith(*this, l, FindBrowser().path); }

Result<void> Posix::StopEverything(const Layout&, const std::string& profile, const std::optional<LegacyInstall>&) {
  // The browser is found by its profile folder and the older till's processes by their
  // command lines, so neither the layout nor the older-till record is needed here.
  StopTill(*SystemProcessTable(), LinuxStopRules(), profile);
  return Ok();
}

std::unique_ptr<Platform> MakePlatform() { return std::make_unique<Posix>(); }

}  // namespace bl
