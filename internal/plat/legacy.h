// Finding an older, hand-made till folder: the rule both machines share; each machine only
// names its own candidate folders and profile folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/engine/platform.h"

namespace bl {

// The first candidate holding both "bridge/print-bridge.mjs" and "index.html", with ConfigJS,
// BridgeConfig and DojoConfig set to "config.js", "bridge/bridge.config.json" and
// "bridge/dojo.config.json" inside it when they exist, and Profile set to `profile` when that
// is not empty and exists. None when no candidate counts (a profile folder alone is no
// installation). "Exists" means any kind of entry.
std::optional<LegacyInstall> FindLegacyAmong(const std::vector<std::string>& candidates,
                                             const std::string& profile);

}  // namespace bl
