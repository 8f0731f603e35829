// An older, hand-made till: finding its folder, and starting it again after a failed
// migration. The rules are shared; each machine names its own candidate folders, profile
// folder and start scripts, and starts a script its own way.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/result.h"
#include "internal/engine/platform.h"

namespace bl {

// The first candidate holding both "bridge/print-bridge.mjs" and "index.html", with ConfigJS,
// BridgeConfig and DojoConfig set to "config.js", "bridge/bridge.config.json" and
// "bridge/dojo.config.json" inside it when they exist, and Profile set to `profile` when that
// is not empty and exists. None when no candidate counts (a profile folder alone is no
// installation). "Exists" means any kind of entry.
std::optional<LegacyInstall> FindLegacyAmong(const std::vector<std::string>& candidates,
                                             const std::string& profile);

struct LegacyRestartOptions {
  // After the first script (start-bridge), so that the older print bridge listens before the
  // till window opens.
  std::chrono::milliseconds afterStartBridge{3000};
};

// The older till's start scripts inside its folder, in the order they are started. Windows:
// bridge\windows\start-bridge.bat, then open-till.bat. Linux: bridge/linux/start-bridge.sh,
// then open-till.sh.
std::vector<std::string> LegacyScripts(const LegacyInstall& l);

// Starts one script of the older till without waiting for it. Windows: cmd.exe (from the
// system folder) with the command line of CmdStartLine, hidden (CREATE_NO_WINDOW), inheriting
// no handles. Linux: /bin/sh with the script's path as its one argument (a list, never a
// command text), in the till's folder, detached; its error is "start <script>: ...".
Result<void> StartLegacyScript(const LegacyInstall& l, const std::string& script);

// Starts the older till again: each of LegacyScripts that exists, in order, through
// StartLegacyScript; after the first, afterStartBridge passes before the next. None: success,
// nothing started. Missing scripts are skipped; the first failed start ends it with that
// error (a later script is then not started).
Result<void> RestartLegacyTill(const std::optional<LegacyInstall>& legacy, const LegacyRestartOptions& o = {});

// The command line `"<cmdExe>" /c start "" /min "<file>"`, written for cmd.exe's own parser:
// the file's path stands in double quotes, inside which cmd takes `&`, `^`, `|`, `<`, `>`,
// parentheses and blanks literally, so no folder name can add a command. A path that cmd
// cannot be given safely even so, because it holds a double quote, a percent sign (cmd
// expands %NAME% inside quotes) or a control character, is refused with an error naming it.
Result<std::string> CmdStartLine(const std::string& cmdExe, const std::string& file);

}  // namespace bl
