// The port probe and the live health check against small misbehaving servers (the check
// against the real print bridge is in health_bridge_test.cpp).
#include <algorithm>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include "internal/core/health.h"
#include "internal/base/http_client.h"
#include "internal/base/sha256.h"
#include "internal/core/layout.h"
#include "internal/core/records.h"
#include "tests/support/http_server.h"
#include "tests/support/scratch.h"
#include "tests/support/tcp.h"

namespace bl {
namespace {

using namespace std::chrono_literals;
using testing::HttpServer;
using testing::Reply;
using testing::ScratchDir;

// HealthCheck is asked for this release throughout, so a status.json naming it passes the last
// step and a record naming another release fails there.
const char* const kRelease = "0.8.2-b2026122002";

// The held port is chosen by the system (port 0 in, real number out through held), so the test
// cannot collide with a service already on the machine. PortFree is then asked twice about one
// unused port: a listener left open by the first call would make the second one fail.
TEST(PortFree, SeesAnotherListenerAndLeavesAFreePortFree) {
  int held = 0;
  auto listener = testing::ListenLoopback(0, &held);
  ASSERT_NE(listener, testing::kNoSocket);
  EXPECT_FALSE(PortFree(held)) << "port " << held << " has a listener";
  testing::CloseSocket(listener);

  const int port = testing::UnusedPort();
  ASSERT_GT(port, 0);
  EXPECT_TRUE(PortFree(port));
  EXPECT_TRUE(PortFree(port)) << "the probe must close its listener again";
  auto after = testing::ListenLoopback(port);
  EXPECT_NE(after, testing::kNoSocket) << "port " << port << " is no longer free after the probe";
  testing::CloseSocket(after);

  // The range check has to come before bind: port 0 would bind to some port of the system's
  // choosing and look free, and 65536 cut to 16 bits becomes that same 0.
  for (int bad : {0, -1, 65536}) EXPECT_FALSE(PortFree(bad)) << bad;
}

TEST(ServedByBridge, IsExactlyThePagesAndTheirFolders) {
  for (const char* p : {"index.html", "kds.html", "manifest.webmanifest", "sw.js", "css/app.css", "js/app.js",
                        "js/payments/dojo.js", "assets/fonts/Inter.woff2"})
    EXPECT_TRUE(servedByBridge(p)) << p;
  // Near misses for both kinds of match. Page names must match whole and in case, so Index.html
  // and index.html/x fail; folder prefixes include their slash, so css and cssx/a.css fail.
  // config.js is refused here although HealthCheck fetches it, because it adds that one itself and
  // compares it with the copy in data.
  for (const char* p : {"bridge/print-bridge.mjs", "runtime/node.exe", "package.json", "config.example.js",
                        "config.js", "Index.html", "index.html/x", "cssx/a.css", "css", "xjs/a.js", "/js/app.js"})
    EXPECT_FALSE(servedByBridge(p)) << p;
}

// The release a fake bridge serves, as entries with digests, and the install root beside it.
struct Release {
  // The map keeps paths sorted, and entries() and the order of the check follow from that:
  // assets/logo.svg, css/app.css, index.html, js/app.js, kds.html, manifest.webmanifest, sw.js.
  // Cases about which failure comes first depend on this order, so renaming a file can change
  // their expected message.
  std::map<std::string, std::string> files = {
      {"index.html", "<!doctype html><title>Till</title>"},
      {"kds.html", "<!doctype html><title>Kitchen</title>"},
      {"manifest.webmanifest", "{\"name\":\"Till\"}"},
      {"sw.js", "self.addEventListener('fetch', () => {});"},
      {"css/app.css", "body { margin: 0 }"},
      {"js/app.js", std::string(70000, 'j') + "// end"},  // several reads' worth
      {"assets/logo.svg", "<svg/>"},
      {"bridge/print-bridge.mjs", "// not served"},
      {"package.json", "{}"},
      {"config.example.js", "window.BL_EPOS_CONFIG = {};"},
      {"config.js", "window.BL_EPOS_CONFIG = { tillName: 'Bar 1' };"},
  };
  // Digests are taken from the bytes held here, not from what a FakeBridge sends, so an override
  // set on the bridge shows up as a mismatch.
  std::vector<FileEntry> entries() const {
    std::vector<FileEntry> out;
    for (const auto& [path, bytes] : files) {
      if (path == "config.js") continue;  // the venue's file, placed by the overlay, not listed
      out.push_back({.Path = path, .Size = static_cast<int64_t>(bytes.size()), .SHA256 = SHA256Hex(bytes),
                     .Src = "app/" + path});
    }
    return out;
  }
};

// An empty argument means the file is not written at all, which is how a case asks for a root
// without venue settings or without a status record. The process ids and the port are filler:
// checkStatus compares only the release.
void writeRoot(const ScratchDir& root, const std::string& config, const std::string& statusRelease) {
  if (!config.empty()) testing::WriteFile(root / "data/config.js", config);
  if (!statusRelease.empty())
    testing::WriteFile(Layout{root.path()}.StatusFile(),
                       EncodeStatus({.Release = statusRelease, .SupPID = 10, .BridgePID = 11, .Port = 8787,
                                     .StartedAt = "2026-12-20T10:00:00Z"}));
}

// Serves the release's files like the bridge, with chosen misbehaviour per path.
class FakeBridge {
 public:
  // The release is copied, so changing the caller's Release afterwards does not alter what is
  // served; use set for that.
  explicit FakeBridge(const Release& r) : release_(r), server_([this](const std::string& p) { return answer(p); }) {}
  // The key is the request path with its leading slash, "/js/app.js", unlike the keys of
  // Release::files. An override also wins over the countdown of failHealthFirst.
  void set(const std::string& path, Reply r) {
    std::lock_guard<std::mutex> lock(mu_);
    overrides_[path] = std::move(r);
  }
  // The first n health requests get `r`, later ones the normal answer.
  void failHealthFirst(int n, Reply r) {
    std::lock_guard<std::mutex> lock(mu_);
    healthFailures_ = n;
    healthFailure_ = std::move(r);
  }
  HttpServer& server() { return server_; }
  int port() const { return server_.port(); }

 private:
  // Looks for an override first, then a remaining health failure, then the healthy answer, then
  // the release's files. Every file of the release is served, even those the real bridge does not
  // serve, so a wrong fetch of one shows only in the lists of requests, not as a failed check.
  Reply answer(const std::string& path) {
    {
      // The lock covers just the state that set and failHealthFirst can change while the server is
      // running; release_ is read without it because nothing changes it after construction.
      std::lock_guard<std::mutex> lock(mu_);
      if (auto it = overrides_.find(path); it != overrides_.end()) return it->second;
      if (path == "/api/health" && healthFailures_ > 0) {
        --healthFailures_;
        return healthFailure_;
      }
    }
    if (path == "/api/health") return {.body = "{\"ok\":true,\"test\":false,\"version\":\"0.8.2\"}",
                                       .contentType = "application/json"};
    auto it = release_.files.find(path.substr(1));
    if (it == release_.files.end()) return {.status = 404, .body = "{\"ok\":false}"};
    // Only js/app.js, at 70006 bytes, is over the limit, so one healthy run covers both ways of
    // sending a body.
    return {.body = it->second, .chunked = it->second.size() > 1000};  // Node streams files chunked or not
  }

  Release release_;
  std::mutex mu_;
  std::map<std::string, Reply> overrides_;
  int healthFailures_ = 0;
  Reply healthFailure_;
  // Declared last so that it is constructed after, and destroyed before, the mutex, overrides and
  // release its handler uses.
  HttpServer server_;
};

// Shortens the waits so that failing cases end quickly. The 3000 ms delays used below must stay
// well above requestLimit, or a late answer would count as a good one.
HealthOptions quick(std::vector<std::string>* seen = nullptr) {
  HealthOptions o;
  o.requestLimit = 1000ms;
  o.retryDelay = 50ms;
  // No lock is needed around push_back: the health requests are made before any worker starts, and
  // HealthCheck calls onRequest for files while holding its own mutex. The vector must outlive the
  // check.
  if (seen) o.onRequest = [seen](const std::string& url) { seen->push_back(url); };
  return o;
}

std::string text(const Result<void>& r) { return r ? "<nil>" : r.error().Text(); }

// With a limit of 0 the deadline has already come when the first attempt fails, so the loop
// returns before it sleeps. The root stays empty because the check ends before it reads anything
// there.
TEST(HealthCheck, NoBridgeAndNoTimeMakesExactlyOneRequest) {
  ScratchDir root;
  const int port = testing::UnusedPort();
  ASSERT_GT(port, 0);
  std::vector<std::string> seen;
  auto r = HealthCheck(root.path(), Release{}.entries(), kRelease, port, 0ms, quick(&seen));
  EXPECT_EQ(text(r), "the print bridge did not start");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "http://127.0.0.1:" + std::to_string(port) + "/api/health");

  // With time to wait it keeps asking, and still says the same at the end.
  seen.clear();
  // Sleeping 50 ms between attempts leaves room for several in 300 ms; only two are demanded, so a
  // slow machine does not fail the test.
  r = HealthCheck(root.path(), Release{}.entries(), kRelease, port, 300ms, quick(&seen));
  EXPECT_EQ(text(r), "the print bridge did not start");
  EXPECT_GE(seen.size(), 2u);
}

// Answers at the health endpoint that are not "ok": asked again until the deadline, then
// reported as not well; an answer later than the request limit counts as none.
TEST(HealthCheck, BridgeThatIsNotWell) {
  struct Case {
    const char* name;
    Reply health;
    const char* want;
    int minAsked = 2;  // asked again before the deadline (unless one request outlasts it)
  };
  // Each row gets past the earlier tests in askHealth and is stopped by a later one: status 500
  // carries a good body, the broken-off body is complete JSON yet has a body error, and "true" as
  // text is not a boolean. The late answer is asked for once because that request uses up its 1000
  // ms, past the 400 ms limit.
  const Case cases[] = {
      {"ok false", {.body = "{\"ok\":false}"}, "the print bridge answered but said it was not well"},
      {"status 500", {.status = 500, .body = "{\"ok\":true}"}, "the print bridge answered but said it was not well"},
      {"refused 403", {.status = 403, .body = "{\"ok\":false}"}, "the print bridge answered but said it was not well"},
      {"not JSON", {.body = "<html>ok</html>"}, "the print bridge answered but said it was not well"},
      {"ok as text", {.body = "{\"ok\":\"true\"}"}, "the print bridge answered but said it was not well"},
      {"no ok", {.body = "{\"version\":\"1\"}"}, "the print bridge answered but said it was not well"},
      {"JSON array", {.body = "[true]"}, "the print bridge answered but said it was not well"},
      {"body breaks off", {.body = "{\"ok\":true,\"version\":\"0.8.2\"}", .breakOff = true},
       "the print bridge answered but said it was not well"},
      {"hangs up", {.hangUp = true}, "the print bridge did not start"},
      {"answers too late", {.body = "{\"ok\":true}", .delay = 3000ms}, "the print bridge did not start", 1},
  };
  Release rel;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir root;
    writeRoot(root, rel.files.at("config.js"), kRelease);
    FakeBridge bridge(rel);
    bridge.set("/api/health", c.health);
    auto r = HealthCheck(root.path(), rel.entries(), kRelease, bridge.port(), 400ms, quick());
    EXPECT_EQ(text(r), c.want);
    EXPECT_GE(bridge.server().count("/api/health"), c.minAsked);
    EXPECT_EQ(bridge.server().requests().size(), static_cast<size_t>(bridge.server().count("/api/health")))
        << "no file is fetched from a bridge that is not well";
  }
}

TEST(HealthCheck, WaitsForABridgeThatBecomesWell) {
  Release rel;
  ScratchDir root;
  writeRoot(root, rel.files.at("config.js"), kRelease);
  FakeBridge bridge(rel);
  // Three failures cost about 150 ms of sleeping, far inside the 10 s limit. The fourth request
  // succeeds, and the count of 4 also shows that health is not asked again once the files are
  // being fetched.
  bridge.failHealthFirst(3, {.status = 503, .body = "{\"ok\":false}"});
  auto r = HealthCheck(root.path(), rel.entries(), kRelease, bridge.port(), 10s, quick());
  EXPECT_EQ(text(r), "<nil>");
  EXPECT_EQ(bridge.server().count("/api/health"), 4);
}

// The whole check on a healthy release: the health endpoint, then exactly the served entries
// in their order, then the venue settings; nothing of the bridge's own files.
TEST(HealthCheck, PassesAndFetchesExactlyTheServedSet) {
  Release rel;
  ScratchDir root;
  writeRoot(root, rel.files.at("config.js"), kRelease);
  FakeBridge bridge(rel);
  std::vector<std::string> seen;
  auto r = HealthCheck(root.path(), rel.entries(), kRelease, bridge.port(), 2s, quick(&seen));
  EXPECT_EQ(text(r), "<nil>");
  const std::string base = "http://127.0.0.1:" + std::to_string(bridge.port()) + "/";
  std::vector<std::string> want = {base + "api/health"};
  for (const auto& e : rel.entries())
    if (servedByBridge(e.Path)) want.push_back(base + e.Path);
  want.push_back(base + "config.js");
  EXPECT_EQ(seen, want) << "taken in the contents list's order";
  std::vector<std::string> got;
  for (const auto& q : bridge.server().requests()) got.push_back(base + q.path.substr(1));
  // Two connections may reach the server in either order, so arrival order is not compared. Sorted
  // vectors are used instead of sets so that a file fetched twice would still show.
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want) << "each asked for once";
  // The client that waited for health goes on to fetch files, so the default of 2 connections
  // means one extra, not two.
  EXPECT_LE(bridge.server().connections(), HealthOptions{}.connections) << "kept-alive connections, a few at once";
}

// Each way a served file, the venue settings or the supervisor's record can be wrong, and the
// one message it must give. Each case starts from a healthy release and changes one thing.
TEST(HealthCheck, ReportsTheFirstWrongThing) {
  struct Case {
    const char* name;
    std::function<void(Release&, FakeBridge&)> breakBridge;  // what the bridge serves
    std::string config;                                      // root/data/config.js ("" none)
    std::string statusRelease;                               // status.json's release ("" none)
    const char* want;
  };
  Release healthy;
  const std::string venue = healthy.files.at("config.js");
  // The inner lambda copies the reply because it runs long after serve has returned; path may stay
  // a pointer since the callers pass string literals.
  auto serve = [](const char* path, Reply r) { return [=](Release&, FakeBridge& b) { b.set(path, r); }; };
  auto none = [](Release&, FakeBridge&) {};
  std::string oneByte = healthy.files.at("js/app.js");
  // Flips the lowest bit of one byte near the middle, turning a j into a k. The length stays the
  // same, so only the digest can tell.
  oneByte[35000] ^= 1;
  const Case cases[] = {
      {"one byte changed in js/app.js", serve("/js/app.js", {.body = oneByte, .chunked = true}), venue, kRelease,
       "js/app.js: is not the file that was installed"},
      {"stylesheet from another release", serve("/css/app.css", {.body = "body{}"}), venue, kRelease,
       "css/app.css: is not the file that was installed"},
      {"kds.html missing", serve("/kds.html", {.status = 404, .body = "{\"ok\":false}"}), venue, kRelease,
       "kds.html: could not be loaded"},
      {"a file refused", serve("/sw.js", {.status = 403, .body = "{\"ok\":false}"}), venue, kRelease,
       "sw.js: could not be loaded"},
      {"connection dropped for a file", serve("/index.html", {.hangUp = true}), venue, kRelease,
       "index.html: could not be loaded"},
      {"a file that breaks off", serve("/js/app.js", {.body = healthy.files.at("js/app.js"), .breakOff = true}),
       venue, kRelease, "js/app.js: is not the file that was installed"},
      {"a file answered too late", serve("/assets/logo.svg", {.body = "<svg/>", .delay = 3000ms}), venue, kRelease,
       "assets/logo.svg: could not be loaded"},
      {"a slow failure before a quick one",
       [](Release&, FakeBridge& b) {
         // The logo is first in order but fails only when its 1000 ms run out; meanwhile the other
         // connection works through to kds.html and fails at once. The logo's error must still be
         // the one reported.
         b.set("/assets/logo.svg", {.body = "<svg/>", .delay = 3000ms});
         b.set("/kds.html", {.status = 404, .body = "{\"ok\":false}"});
       },
       venue, kRelease, "assets/logo.svg: could not be loaded"},
      {"venue settings not placed in the release", serve("/config.js", {.status = 404}), venue, kRelease,
       "the venue settings (config.js): could not be loaded"},
      {"venue settings differ from the release's copy", none, venue + "\n// edited", kRelease,
       "the venue settings (config.js): is not the file that was installed"},
      {"no venue settings: step skipped", serve("/config.js", {.status = 500}), "", kRelease, "<nil>"},
      {"no status record", none, venue, "", "the background service did not report in"},
      {"status names the previous release", none, venue, "0.8.1-b2026110101",
       "the background service is running a different version than expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Release rel = healthy;
    ScratchDir root;
    writeRoot(root, c.config, c.statusRelease);
    FakeBridge bridge(rel);
    c.breakBridge(rel, bridge);
    std::vector<std::string> seen;
    // The expected entries come from the healthy release, so whatever a case did to the bridge is
    // measured against what was installed.
    auto r = HealthCheck(root.path(), healthy.entries(), kRelease, bridge.port(), 2s, quick(&seen));
    EXPECT_EQ(text(r), c.want);
    if (!r) {
      // The reported failure is the first in order whatever the connections' timing; the
      // bridge was asked only for what the check took, in order, from the list. (A request
      // whose kept-alive connection died unanswered is sent once more on a fresh one, so the
      // paths are compared, not the number of requests.)
      const std::string base = "http://127.0.0.1:" + std::to_string(bridge.port());
      std::set<std::string> asked, taken(seen.begin(), seen.end());
      // This base has no trailing slash because the recorded request paths begin with one.
      for (const auto& q : bridge.server().requests()) asked.insert(base + q.path);
      EXPECT_EQ(asked, taken) << "nothing asked for that was not taken in order";
    }
  }
}

TEST(HealthCheck, StatusRecordThatDoesNotDecodeIsAnotherVersion) {
  Release rel;
  FakeBridge bridge(rel);
  // An empty file still counts as a record: it can be read, so the failure comes from parsing and
  // not from a missing report. The array and the numeric release are valid JSON and must be
  // stopped after parsing.
  for (const char* record : {"{\"release\":", "[]", "{\"release\":7}", ""}) {
    SCOPED_TRACE(record);
    ScratchDir root;
    writeRoot(root, rel.files.at("config.js"), "");
    testing::WriteFile(Layout{root.path()}.StatusFile(), record);
    auto r = HealthCheck(root.path(), rel.entries(), kRelease, bridge.port(), 2s, quick());
    EXPECT_EQ(text(r), "the background service is running a different version than expected");
  }
}

// A data/config.js that cannot be read leaves an empty digest, which no served body matches.
TEST(HealthCheck, UnreadableVenueSettingsNeverMatch) {
  Release rel;
  ScratchDir root;
  writeRoot(root, "", kRelease);
  // Writing a file below config.js makes config.js a folder: it exists, so the step is not
  // skipped, but it cannot be hashed. The bridge still serves its own config.js with status 200,
  // so the message comes from the digest comparison and not from loading.
  testing::WriteFile(root / "data/config.js/inside", "a folder where the file should be");
  FakeBridge bridge(rel);
  auto r = HealthCheck(root.path(), rel.entries(), kRelease, bridge.port(), 2s, quick());
  EXPECT_EQ(text(r), "the venue settings (config.js): is not the file that was installed");
}

// One client makes all five requests, and the same body sent chunked and plain must give the same
// digest, so the chunk framing must not reach the hash. An empty expected digest can never match,
// since a SHA-256 in hex has 64 characters. For the 404 the status decides before any digest is
// compared.
TEST(CheckServed, ComparesTheStreamedDigest) {
  const std::string body(300000, 'b');
  HttpServer server([&](const std::string& path) {
    if (path == "/chunked") return Reply{.body = body, .chunked = true};
    if (path == "/plain") return Reply{.body = body};
    return Reply{.status = 404};
  });
  HttpClient client(2000ms);
  const std::string sum = SHA256Hex(body);
  EXPECT_EQ(text(checkServed(client, server.base() + "chunked", sum)), "<nil>");
  EXPECT_EQ(text(checkServed(client, server.base() + "plain", sum)), "<nil>");
  EXPECT_EQ(text(checkServed(client, server.base() + "plain", SHA256Hex(body + "x"))),
            "is not the file that was installed");
  EXPECT_EQ(text(checkServed(client, server.base() + "plain", "")), "is not the file that was installed");
  EXPECT_EQ(text(checkServed(client, server.base() + "gone", sum)), "could not be loaded");
}

}  // namespace
}  // namespace bl
