// The overlay: the venue's own settings files in data/ placed into a release folder, where
// the running release reads them.
#pragma once

#include <array>
#include <string>

#include "internal/base/result.h"

namespace bl {

struct OverlayPair {
  const char* dataName;    // in root/data
  const char* releaseRel;  // "/"-separated, relative to the release folder
};

// In order: config.js -> config.js, bridge.config.json -> bridge/bridge.config.json,
// dojo.config.json -> bridge/dojo.config.json.
const std::array<OverlayPair, 3>& OverlayList();

// For each pair whose data file exists and differs from the release's copy: CopyFile, then
// check. Errors: "could not place %s: %w", "%s was not copied exactly".
Result<void> SyncOverlay(const std::string& root, const std::string& releaseDir);

}  // namespace bl
