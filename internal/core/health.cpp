#include "internal/core/health.h"

#include <algorithm>
#include <mutex>
#include <optional>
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
  const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/";
  HttpClient first(o.requestLimit);
  if (auto r = waitForBridge(first, base, limit, o); !r) return r;

  // What the bridge must serve, in the contents list's order, then the venue settings: the
  // release's copy must be the venue's own copy in data (a read failure leaves an empty
  // digest, which no body can match).
  struct Want {
    std::string path, sha256, shown;
  };
  std::vector<Want> wants;
  for (const FileEntry& e : files)
    if (servedByBridge(e.Path)) wants.push_back({e.Path, e.SHA256, e.Path});
  const std::string config = Join(Layout{root}.Data(), "config.js");
  if (Exists(config)) {
    auto sum = SHA256File(config);
    wants.push_back({"config.js", sum ? *sum : std::string(), "the venue settings (config.js)"});
  }

  // Fetched over a few connections at once: the bridge reads files on a pool of threads, so
  // while one answer is read from disk another is on its way (under Wine this halves the
  // check). Entries are taken in order, and no new one after a failure; every entry before a
  // failed one was taken, so the failure reported is the first in order, as one connection
  // would have found it.
  std::mutex mu;
  size_t next = 0;
  bool failed = false;
  std::vector<std::optional<Error>> errors(wants.size());
  auto worker = [&](HttpClient& client) {
    for (;;) {
      size_t i;
      {
        std::lock_guard<std::mutex> lock(mu);
        if (failed || next == wants.size()) return;
        i = next++;
        if (o.onRequest) o.onRequest(base + wants[i].path);
      }
      if (auto r = checkServed(client, base + wants[i].path, wants[i].sha256); !r) {
        std::lock_guard<std::mutex> lock(mu);
        errors[i] = r.error().Wrap(wants[i].shown);
        failed = true;
      }
    }
  };
  const size_t n = std::min<size_t>(std::max(o.connections, 1), wants.size());
  std::vector<std::thread> others;
  for (size_t t = 1; t < n; ++t)
    others.emplace_back([&] {
      HttpClient client(o.requestLimit);
      worker(client);
    });
  worker(first);
  for (auto& t : others) t.join();
  for (auto& e : errors)
    if (e) return Fail(std::move(*e));

  return checkStatus(root, release);
}

}  // namespace bl
