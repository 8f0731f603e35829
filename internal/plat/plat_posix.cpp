// A Linux machine: the operations the launcher needs.
#include <sys/stat.h>
#include <unistd.h>

#include "internal/base/path.h"
#include "internal/plat/browser.h"
#include "internal/plat/env.h"
#include "internal/plat/open.h"
#include "internal/plat/posix.h"

namespace bl {

// Answers for a Linux machine with fixed names and a search of PATH, which OpenTill repeats on
// each call, so the browser path it hands on is current, or empty when none was found.
std::string Posix::OS() { return "linux"; }
std::string Posix::Arch() { return "linux-x64"; }
std::string Posix::LauncherExe() { return "brightledge-epos"; }
std::string Posix::RuntimeExe() { return "node"; }

std::string FindOnPath(const std::string& name, const std::string& pathList) {
  size_t start = 0;
  while (start <= pathList.size()) {
    size_t end = pathList.find(':', start);
    if (end == std::string::npos) end = pathList.size();
    std::string dir = pathList.substr(start, end - start);
    // Moving on before the empty check keeps the continue from looping forever. For "/a:/b" start
    // goes 0, 3, 6, and 6 is past the size 5.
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
  // The order of names outranks the order of folders: a later name is tried only when no PATH
  // folder holds an earlier one.
  for (const auto& name : LinuxBrowserNames())
    if (auto found = FindOnPath(name, path); !found.empty()) return {found, true};
  return {};
}

Result<void> Posix::StartService(const Layout& l) { return StartSupervisor(l.Root, LauncherExe()); }

Result<void> Posix::OpenTill(const Layout& l) { return OpenTillWith(*this, l, FindBrowser().path); }

}  // namespace bl
