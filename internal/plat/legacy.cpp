#include "internal/plat/legacy.h"

#include "internal/base/fsutil.h"
#include "internal/base/path.h"

namespace bl {

std::optional<LegacyInstall> FindLegacyAmong(const std::vector<std::string>& candidates,
                                             const std::string& profile) {
  for (const auto& dir : candidates) {
    if (!Exists(Join(dir, "bridge", "print-bridge.mjs")) || !Exists(Join(dir, "index.html"))) continue;
    LegacyInstall l;
    l.Dir = dir;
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

}  // namespace bl
