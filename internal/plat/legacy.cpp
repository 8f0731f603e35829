/*
 * Finds an older till among candidate folders, restarts its scripts and builds the cmd.exe command
 * line for a batch file. RestartLegacyTill takes the script list and the way to start one from
 * LegacyScripts and StartLegacyScript, which each system defines for itself.
 */
#include "internal/plat/legacy.h"

#include <thread>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"

namespace bl {

std::optional<LegacyInstall> FindLegacyAmong(const std::vector<std::string>& candidates,
                                             const std::string& profile) {
  for (const auto& dir : candidates) {
    if (!Exists(Join(dir, "bridge", "print-bridge.mjs")) || !Exists(Join(dir, "index.html"))) continue;
    LegacyInstall l;
    l.Dir = dir;
    // A file that is not there leaves its field empty instead of ruling the folder out.
    auto ifThere = [&](const char* rel) {
      std::string p = Join(dir, FromSlash(rel));
      return Exists(p) ? p : std::string();
    };
    l.ConfigJS = ifThere("config.js");
    l.BridgeConfig = ifThere("bridge/bridge.config.json");
    l.DojoConfig = ifThere("bridge/dojo.config.json");
    if (!profile.empty() && Exists(profile)) l.Profile = profile;
    return l;
  }
  return std::nullopt;
}

Result<void> RestartLegacyTill(const std::optional<LegacyInstall>& legacy, const LegacyRestartOptions& o) {
  if (!legacy) return Ok();
  const auto scripts = LegacyScripts(*legacy);
  for (size_t i = 0; i < scripts.size(); ++i) {
    if (!Exists(scripts[i])) continue;
    if (auto started = StartLegacyScript(*legacy, scripts[i]); !started) return started;
    // Reached only when the first script was really started; a missing one has already left
    // through continue, without a wait.
    if (i == 0) std::this_thread::sleep_for(o.afterStartBridge);
  }
  return Ok();
}

Result<std::string> CmdStartLine(const std::string& cmdExe, const std::string& file) {
  // Unsigned, because bytes of UTF-8 text from 0x80 up would be negative in a signed char and
  // count as control characters.
  for (unsigned char c : file) {
    if (c == '"' || c == '%' || c < 0x20)
      return Fail("cannot hand " + Quote(file) + " to cmd.exe safely: it holds a quote, a percent sign or a control character");
  }
  // start takes its first quoted argument as the window title, so the empty pair keeps the path
  // from being read as one.
  return "\"" + cmdExe + "\" /c start \"\" /min \"" + file + "\"";
}

}  // namespace bl
