// An older till on Windows: its batch files started again through cmd.exe.
#include <windows.h>

#include "internal/base/path.h"
#include "internal/base/utf16.h"
#include "internal/plat/legacy.h"
#include "internal/plat/machine.h"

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

std::vector<std::string> LegacyScripts(const LegacyInstall& l) {
  return {Join(l.Dir, "bridge", "windows", "start-bridge.bat"), Join(l.Dir, "bridge", "windows", "open-till.bat")};
}

Result<void> StartLegacyScript(const LegacyInstall&, const std::string& script) {
  const std::string cmd = systemCmd();
  auto line = CmdStartLine(cmd, script);
  if (!line) return Fail(line.error());
  return startHidden(cmd, *line);
}

Result<void> Windows::RestartLegacy(const std::optional<LegacyInstall>& legacy) { return RestartLegacyTill(legacy); }

}  // namespace bl
