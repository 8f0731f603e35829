// An older till on Linux: its shell scripts started again.
#include "internal/base/path.h"
#include "internal/plat/legacy.h"
#include "internal/plat/machine.h"
#include "internal/procs/subprocess.h"

namespace bl {

std::vector<std::string> LegacyScripts(const LegacyInstall& l) {
  // The bridge must come first: RestartLegacyTill waits only after index 0.
  return {Join(l.Dir, "bridge", "linux", "start-bridge.sh"), Join(l.Dir, "bridge", "linux", "open-till.sh")};
}

Result<void> StartLegacyScript(const LegacyInstall& l, const std::string& script) {
  SpawnOptions so;
  so.program = "/bin/sh";
  // The path is an argument of its own, so blanks, quotes or $ in a folder name are never parsed
  // by the shell.
  so.args = {script};
  so.dir = l.Dir;
  so.creation = Detached();
  auto started = Process::Spawn(so);
  if (!started) return Fail(started.error().Wrap("start " + script));
  return Ok();
}

// Uses the default options, so this call blocks for three seconds once the bridge script is
// started.
Result<void> Posix::RestartLegacy(const std::optional<LegacyInstall>& legacy) { return RestartLegacyTill(legacy); }

}  // namespace bl
