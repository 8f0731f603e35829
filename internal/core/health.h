// The live health check of a running till, and the port probe.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "internal/core/error.h"
#include "internal/core/manifest.h"

namespace bl {

// Is this contents-list path one the print bridge serves (and the check fetches)?
bool servedByBridge(const std::string& path);

// Waits (every 400 ms, until `limit` passes; the first attempt is always made) for the bridge
// on 127.0.0.1:port to answer /api/health with ok true; then fetches every served entry and
// compares its digest, then data/config.js, then checks that data/run/status.json names
// `release`. Errors: "the print bridge did not start", "the print bridge answered but said it
// was not well", "%s: could not be loaded", "%s: is not the file that was installed",
// "the venue settings (config.js): %w", "the background service did not report in",
// "the background service is running a different version than expected".
Result<void> HealthCheck(const std::string& root, const std::vector<FileEntry>& files, const std::string& release,
                         int port, std::chrono::milliseconds limit);

// True when a listener can be opened on 127.0.0.1:port (it is closed again at once).
bool PortFree(int port);

}  // namespace bl
