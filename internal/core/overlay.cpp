#include "internal/core/overlay.h"

#include "internal/base/fsutil.h"
#include "internal/base/path.h"

namespace bl {

const std::array<OverlayPair, 3>& OverlayList() {
  static const std::array<OverlayPair, 3> list{{
      {"config.js", "config.js"},
      {"bridge.config.json", "bridge/bridge.config.json"},
      {"dojo.config.json", "bridge/dojo.config.json"},
  }};
  return list;
}

Result<void> SyncOverlay(const std::string& root, const std::string& releaseDir) {
  const std::string data = Join(root, "data");
  for (const OverlayPair& pair : OverlayList()) {
    const std::string name = pair.dataName;
    const std::string src = Join(data, name);
    // A venue without its own copy keeps whatever the release carries.
    if (!Exists(src)) continue;
    const std::string dst = Join(releaseDir, FromSlash(pair.releaseRel));
    // Unchanged files are left alone: the supervisor runs this before every bridge start,
    // and a rewrite would look like a settings change to anyone watching the release.
    if (SameBytes(src, dst)) continue;
    if (auto copied = CopyFile(src, dst); !copied) return Fail(copied.error().Wrap("could not place " + name));
    if (!SameBytes(src, dst)) return Fail(name + " was not copied exactly");
  }
  return Ok();
}

}  // namespace bl
