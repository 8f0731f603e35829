// Step 3's stop, as one operation that the installer's runs and the launcher's uninstall share:
// the supervisor is asked to stop through the root's stop request and given time to let go of
// its lock (then it and its print bridge are ended by force, by the numbers of status.json),
// the platform closes the till window, an older print bridge and an older till's start-up
// loop, the stop request is removed again, and the till's port is waited for.
#pragma once

#include <optional>
#include <string>

#include "internal/core/layout.h"
#include "internal/engine/install.h"
#include "internal/engine/platform.h"

namespace bl {

// What stopping found, for the caller to judge.
struct StopReport {
  bool lockStillHeld = false;  // the supervisor's lock survived the request and the kills
  bool portFree = true;        // the till's port was free at the last test
};

// Never fails by itself; the durations come from `t`, the probes from `p` (an empty probe is
// the real one).
StopReport StopAll(Platform& plat, const Layout& l, int port, const std::string& profile,
                   const std::optional<LegacyInstall>& legacy, const engine::Timing& t, const engine::Probes& p);

}  // namespace bl
