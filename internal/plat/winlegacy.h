// Starting an older, hand-made till again after a failed migration: its batch files run
// through cmd.exe's start command, each in a minimised window of its own.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "internal/base/result.h"
#include "internal/engine/platform.h"

namespace bl {

struct LegacyRestartOptions {
  // After start-bridge.bat, so that the older print bridge listens before the till window opens.
  std::chrono::milliseconds afterStartBridge{3000};
};

// The command line `"<cmdExe>" /c start "" /min "<file>"`, written for cmd.exe's own parser:
// the file's path stands in double quotes, inside which cmd takes `&`, `^`, `|`, `<`, `>`,
// parentheses and blanks literally, so no folder name can add a command. A path that cmd
// cannot be given safely even so, because it holds a double quote, a percent sign (cmd
// expands %NAME% inside quotes) or a control character, is refused with an error naming it.
Result<std::string> CmdStartLine(const std::string& cmdExe, const std::string& file);

// For each of Dir\bridge\windows\start-bridge.bat and then open-till.bat that exists: cmd.exe
// (from the system folder) with the command line of CmdStartLine, hidden (CREATE_NO_WINDOW),
// inheriting no handles, not waited for; after start-bridge.bat, afterStartBridge passes.
// None: success, nothing started. Missing files are skipped; the first failed start ends it
// with that error. Windows only.
Result<void> RestartWindowsLegacy(const std::optional<LegacyInstall>& legacy, const LegacyRestartOptions& o = {});

}  // namespace bl
