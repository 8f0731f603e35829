// The live health check of a running till, and the port probe.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "internal/base/result.h"
#include "internal/core/manifest.h"

namespace bl {

class HttpClient;

// Is this contents-list path one the print bridge serves (and the check fetches)? Exactly
// index.html, kds.html, manifest.webmanifest and sw.js, and everything under css/, js/ and
// assets/.
bool servedByBridge(const std::string& path);

// The durations of the check; tests shorten them, callers keep the defaults.
struct HealthOptions {
  std::chrono::milliseconds requestLimit = std::chrono::seconds(5);     // each request, whole
  std::chrono::milliseconds retryDelay = std::chrono::milliseconds(400);  // between health waits
  int connections = 2;  // the files are fetched over this many connections at once
  // Called with the address of every request the check is about to make, in order.
  std::function<void(const std::string& url)> onRequest;
};

// Waits (every 400 ms, until `limit` passes; the first attempt is always made, even with a
// limit of 0) for the bridge on 127.0.0.1:port to answer /api/health with status 200 and a
// JSON object whose ok is true; then fetches every served entry of `files` in order and
// compares its digest, then data/config.js of the root when it exists (over
// options.connections connections at once, taken in that order), then checks that
// data/run/status.json names `release`. The first failure in that order ends the check; the file and
// settings steps are made once, without retries. Errors: "the print bridge did not start",
// "the print bridge answered but said it was not well", "%s: could not be loaded",
// "%s: is not the file that was installed" (%s: the entry's path), "the venue settings
// (config.js): %w", "the background service did not report in", "the background service is
// running a different version than expected". Blocks the caller for up to `limit` plus the
// file checks; changes nothing on disk or in the bridge.
Result<void> HealthCheck(const std::string& root, const std::vector<FileEntry>& files, const std::string& release,
                         int port, std::chrono::milliseconds limit);
Result<void> HealthCheck(const std::string& root, const std::vector<FileEntry>& files, const std::string& release,
                         int port, std::chrono::milliseconds limit, const HealthOptions& options);

// Fetches `url` and compares the SHA-256 of its body, computed as it streams in, with
// `sha256`. Errors: "could not be loaded" (no answer, or a status other than 200), "is not
// the file that was installed" (the body broke off or its digest differs).
Result<void> checkServed(HttpClient& client, const std::string& url, const std::string& sha256);

// True when a listener can be opened on 127.0.0.1:port (it is closed again at once): the
// port the bridge would take is free. On Windows the probe takes the port for exclusive use,
// so another program's listener on any local address makes it false.
bool PortFree(int port);

}  // namespace bl
