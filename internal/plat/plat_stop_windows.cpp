// Stopping the till and an older till's processes natively (winstop.h), and starting an older
// till again through cmd.exe.
#include <windows.h>

#include <thread>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/base/utf16.h"
#include "internal/plat/winlegacy.h"
#include "internal/plat/winprocs.h"
#include "internal/plat/windows.h"

namespace bl {
namespace {

std::string systemCmd() {
  wchar_t dir[MAX_PATH];
  UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "cmd.exe";
  return Join(Narrow(std::wstring(dir, n)), "cmd.exe");
}

// CreateProcessW with a command line of our own making (cmd.exe does not parse its command
// line by the C runtime's rules, so the usual argument quoting would not protect it). No
// handle is inherited; the console window is never made.
Result<void> startHidden(const std::string& program, const std::string& commandLine) {
  std::wstring app = Widen(program), line = Widen(commandLine);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &si, &pi))
    return Fail(Error::Last("CreateProcess(" + program + ")"));
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return Ok();
}

}  // namespace

Result<void> Windows::StopEverything(const Layout&, const std::string& profile, const std::optional<LegacyInstall>&) {
  // The browser window is found by its profile folder, the older till's processes by their
  // command lines: the layout and the older-till record are not needed.
  StopWindowsTill(*SystemProcessTable(), profile);
  return Ok();
}

Result<void> RestartWindowsLegacy(const std::optional<LegacyInstall>& legacy, const LegacyRestartOptions& o) {
  if (!legacy) return Ok();
  const std::string cmd = systemCmd();
  for (const char* name : {"start-bridge.bat", "open-till.bat"}) {
    std::string file = Join(legacy->Dir, "bridge", "windows", name);
    if (!Exists(file)) continue;
    auto line = CmdStartLine(cmd, file);
    if (!line) return Fail(line.error());
    if (auto started = startHidden(cmd, *line); !started) return started;
    if (std::string(name) == "start-bridge.bat") std::this_thread::sleep_for(o.afterStartBridge);
  }
  return Ok();
}

Result<void> Windows::RestartLegacy(const std::optional<LegacyInstall>& legacy) { return RestartWindowsLegacy(legacy); }

}  // namespace bl
