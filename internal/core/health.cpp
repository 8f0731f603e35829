#include "internal/core/health.h"

#include <string_view>
#include <thread>

#include "internal/base/clock.h"
#include "internal/base/fsutil.h"
#include "internal/base/http_client.h"
#include "internal/base/json.h"
#include "internal/base/path.h"
#include "internal/base/sha256.h"
#include "internal/core/layout.h"
#include "internal/core/records.h"

namespace bl {

namespace {


const char* const kNotStarted = "the print bridge did not start";
const char* const kNotWell = "the print bridge answered but said it was not well";
const char* const kNotLoaded = "could not be loaded";
const char* const kNotInstalled = "is not the file that was installed";
const char* const kNoReport = "the background service did not report in";
const char* const kOtherVersion = "the background service is running a different version than expected";

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// One look at the health endpoint: nothing when the bridge says it is well.
Result<void> askHealth(HttpClient& client, const std::string& url) {
  std::string body;
  auto answer = client.Get(url, [&](const char* d, size_t n) {
    body.append(d, n);
    return true;
  });
  if (!answer) return Fail(kNotStarted);
  if (answer->status != 200 || answer->bodyErr) return Fail(kNotWell);
  auto j = ParseJSON(body);
  if (!j || !j->is_object()) return Fail(kNotWell);
  auto ok = j->find("ok");
  if (ok == j->end() || !ok->is_boolean() || !ok->get<bool>()) return Fail(kNotWell);
  return Ok();
}

Result<void> waitForBridge(HttpClient& client, const std::string& base, std::chrono::milliseconds limit,
                           const HealthOptions& o) {
  const auto deadline = Steady::now() + limit;
  const std::string url = base + "api/health";
  for (;;) {
    if (o.onRequest) o.onRequest(url);
    auto r = askHealth(client, url);
    if (r) return r;
    if (Steady::now() >= deadline) return r;
    std::this_thread::sleep_for(o.retryDelay);
  }
}

// status.json must be readable (the supervisor wrote it after starting the bridge) and name
// the release we expect. A record that does not decode counts as "another version", not as
// "no report": someone did write it.
Result<void> checkStatus(const std::string& root, const std::string& release) {
  auto text = ReadAll(Layout{root}.StatusFile());
  if (!text) return Fail(kNoReport);
  auto j = ParseJSON(*text);
  if (!j) return Fail(kOtherVersion);
  auto status = StatusFromJson(*j);
  if (!status || status->Release != release) return Fail(kOtherVersion);
  return Ok();
}

}  // namespace

bool servedByBridge(const std::string& path) {
  if (path == "index.html" || path == "kds.html" || path == "manifest.webmanifest" || path == "sw.js") return true;
  return startsWith(path, "css/") || startsWith(path, "js/") || startsWith(path, "assets/");
}

Result<void> checkServed(HttpClient& client, const std::string& url, const std::string& sha256) {
  Sha256 digest;
  auto answer = client.Get(url, [&](const char* d, size_t n) {
    digest.Update(d, n);
    return true;
  });
  if (!answer || answer->status != 200) return Fail(kNotLoaded);
  if (answer->bodyErr || digest.HexDigest() != sha256) return Fail(kNotInstalled);
  return Ok();
}

Result<void> HealthCheck(const std::string& root, const std::vector<FileEntry>& files, const std::string& release,
                         int port, std::chrono::milliseconds limit) {
  return HealthCheck(root, files, release, port, limit, HealthOptions{});
}

Result<void> HealthCheck(const std::string& root, const std::vector<FileEntry>& files, const std::string& release,
                         int port, std::chrono::milliseconds limit, const HealthOptions& o) {
  HttpClient client(o.requestLimit);
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
  auto fetch = [&](const std::string& rel, const std::string& sha256) {
    const std::string url = base + rel;
    if (o.onRequest) o.onRequest(url);
    return checkServed(client, url, sha256);
  };

  if (auto r = waitForBridge(client, base, limit, o); !r) return r;

  for (const FileEntry& e : files) {
    if (!servedByBridge(e.Path)) continue;
    if (auto r = fetch(e.Path, e.SHA256); !r) return Fail(r.error().Wrap(e.Path));
  }

  // The bridge serves the release's copy of the venue settings; it must be the venue's own
  // copy in data (a read failure leaves an empty digest, which no body can match).
  const std::string config = Join(Layout{root}.Data(), "config.js");
  if (Exists(config)) {
    auto sum = SHA256File(config);
    if (auto r = fetch("config.js", sum ? *sum : std::string()); !r)
      return Fail(r.error().Wrap("the venue settings (config.js)"));
  }

  return checkStatus(root, release);
}

}  // namespace bl
