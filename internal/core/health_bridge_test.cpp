// The live health check against the real print bridge on the real Node.js, serving a release
// folder made from the repository's app tree. Each case changes one thing in the release or
// the install root, checks the one message it must give, and puts the change back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "internal/base/fsutil.h"
#include "internal/base/http_client.h"
#include "internal/base/path.h"
#include "internal/base/sha256.h"
#include "internal/core/health.h"
#include "internal/core/layout.h"
#include "internal/core/records.h"
#include "internal/core/testing/bridge.h"
#include "tests/support/scratch.h"
#include "tests/support/std_path.h"
#include "tests/support/tcp.h"

namespace bl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScratchDir;

const char* const kRelease = "0.8.2-b2026122002";
const std::chrono::milliseconds kBridgeStart = 30s;  // Node.js on a loaded machine

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The release's files as contents-list entries, sorted by path as the contents list is. The
// venue's config.js is placed by the overlay and is no entry; the bridge's own log is not
// part of a release.
std::vector<FileEntry> entriesOf(const std::string& release) {
  std::vector<FileEntry> out;
  std::error_code ec;
  const fs::path base = ToPath(release);
  for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string rel = ToSlash(FromPath(it->path().lexically_relative(base)));
    if (rel == "config.js" || rel.rfind("bridge/logs/", 0) == 0) continue;
    auto sum = SHA256File(FromPath(it->path()));
    auto size = FileSize(FromPath(it->path()));
    if (!sum || !size) {
      ADD_FAILURE() << "cannot read " << rel;
      continue;
    }
    out.push_back({.Path = rel, .Size = *size, .SHA256 = *sum, .Src = "app/" + rel});
  }
  std::sort(out.begin(), out.end(), [](const FileEntry& a, const FileEntry& b) { return a.Path < b.Path; });
  return out;
}

bool copyTree(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::copy(ToPath(from), ToPath(to), fs::copy_options::recursive, ec);
  return !ec;
}

// One bridge for the whole suite: started here, or beside the test program.
struct Suite {
  std::unique_ptr<ScratchDir> scratch;
  std::string release;
  int port = 0;
  std::unique_ptr<testbridge::RunningBridge> bridge;
  std::vector<FileEntry> files;
  std::string skip, error;
};
Suite* suite = nullptr;

class RealBridge : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    suite = new Suite;
    Suite& s = *suite;
    if (!env("BL_TEST_BRIDGE_PORT").empty()) {
      s.port = std::atoi(env("BL_TEST_BRIDGE_PORT").c_str());
      s.release = env("BL_TEST_BRIDGE_RELEASE");
    } else {
      s.scratch = std::make_unique<ScratchDir>();
      s.release = *s.scratch / "release";
      if (!copyTree(Join(testing::SourceDir(), "app"), s.release)) {
        s.error = "cannot copy the app tree from " + testing::SourceDir();
        return;
      }
      // The overlay's work: the venue's settings beside the pages.
      testing::WriteFile(Join(s.release, "config.js"),
                         testing::ReadFile(Join(s.release, "config.example.js")) + "\n// venue: test bar\n");
      s.port = testing::UnusedPort();
      std::string why;
      s.bridge = testbridge::StartBridge(s.release, s.port, *s.scratch / "bridge.out", &why);
      if (!s.bridge) {
        (testbridge::CanStartBridge() ? s.error : s.skip) = why;
        return;
      }
    }
    s.files = entriesOf(s.release);
    // Wait for the bridge's first answer so that every case starts from a running bridge.
    const auto end = std::chrono::steady_clock::now() + kBridgeStart;
    for (;;) {
      auto status = HttpGet("http://127.0.0.1:" + std::to_string(s.port) + "/api/health", 2s);
      if (status && *status == 200) break;
      if (std::chrono::steady_clock::now() > end) {
        s.error = "the print bridge did not answer on port " + std::to_string(s.port);
        break;
      }
      std::this_thread::sleep_for(100ms);
    }
  }
  static void TearDownTestSuite() {
    delete suite;
    suite = nullptr;
  }

  void SetUp() override {
    if (!suite->skip.empty()) GTEST_SKIP() << suite->skip;
    ASSERT_TRUE(suite->error.empty()) << suite->error;
    ASSERT_FALSE(suite->files.empty());
    // A root as the installer leaves it: the venue's settings and the supervisor's record.
    testing::WriteFile(root_ / "data/config.js", testing::ReadFile(inRelease("config.js")));
    writeStatus(kRelease);
  }

  std::string inRelease(const std::string& rel) const { return Join(suite->release, FromSlash(rel)); }
  void writeStatus(const std::string& release) {
    testing::WriteFile(Layout{root_.path()}.StatusFile(),
                       EncodeStatus({.Release = release, .SupPID = 1, .BridgePID = 2, .Port = suite->port,
                                     .StartedAt = "2026-12-20T10:00:00Z"}));
  }
  Result<void> check(std::vector<std::string>* seen = nullptr) {
    HealthOptions o;
    if (seen) o.onRequest = [seen](const std::string& url) { seen->push_back(url); };
    return HealthCheck(root_.path(), suite->files, kRelease, suite->port, 20s, o);
  }

  ScratchDir root_;
};

std::string text(const Result<void>& r) { return r ? "<nil>" : r.error().Text(); }

// Puts a release file back as it was, whatever the case did to it.
class Restore {
 public:
  explicit Restore(std::string path) : path_(std::move(path)), bytes_(testing::ReadFile(path_)) {}
  ~Restore() { testing::WriteFile(path_, bytes_); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string path_, bytes_;
};

TEST_F(RealBridge, PassesAndFetchesOnlyTheServedSet) {
  std::vector<std::string> seen;
  EXPECT_EQ(text(check(&seen)), "<nil>");
  const std::string base = "http://127.0.0.1:" + std::to_string(suite->port) + "/";
  size_t served = 0;
  for (const auto& e : suite->files) served += servedByBridge(e.Path);
  ASSERT_GE(served, 5u) << "the app tree has pages, styles, scripts and assets";
  ASSERT_EQ(seen.size(), 1 + served + 1);  // health, the served files, config.js
  EXPECT_EQ(seen.front(), base + "api/health");
  EXPECT_EQ(seen.back(), base + "config.js");
  for (const auto& url : seen) EXPECT_EQ(url.find("/bridge/"), std::string::npos) << url;
}

// The bridge answers every path outside the served set with the till page: fetching its own
// scripts would compare the wrong bytes, which is why the check leaves them out.
TEST_F(RealBridge, AnswersOtherPathsWithTheTillPage) {
  HttpClient client(5s);
  const std::string base = "http://127.0.0.1:" + std::to_string(suite->port) + "/";
  const std::string page = SHA256Hex(testing::ReadFile(inRelease("index.html")));
  EXPECT_EQ(text(checkServed(client, base + "bridge/print-bridge.mjs", page)), "<nil>");
  EXPECT_EQ(text(checkServed(client, base + "bridge/print-bridge.mjs",
                             SHA256Hex(testing::ReadFile(inRelease("bridge/print-bridge.mjs"))))),
            "is not the file that was installed");
}

TEST_F(RealBridge, ReportsTheOneWrongThing) {
  // The first script of the release, whatever the till's scripts are called.
  std::string script;
  for (const auto& e : suite->files)
    if (e.Path.rfind("js/", 0) == 0 && e.Size > 10) {
      script = e.Path;
      break;
    }
  ASSERT_FALSE(script.empty());

  struct Case {
    std::string name;
    std::function<void()> change;  // made before the check, undone after it
    std::string want;
  };
  std::unique_ptr<Restore> undo;
  const Case cases[] = {
      {"one byte changed in " + script,
       [&] {
         undo = std::make_unique<Restore>(inRelease(script));
         std::string b = undo->bytes();
         b[b.size() / 2] ^= 1;
         testing::WriteFile(inRelease(script), b);
       },
       script + ": is not the file that was installed"},
      {"kds.html missing",
       [&] {
         undo = std::make_unique<Restore>(inRelease("kds.html"));
         ASSERT_TRUE(RemoveFile(inRelease("kds.html")));
       },
       "kds.html: could not be loaded"},
      {"venue settings edited after they were placed",
       [&] { testing::WriteFile(root_ / "data/config.js", "window.BL_EPOS_CONFIG = { tillName: 'Bar 2' };\n"); },
       "the venue settings (config.js): is not the file that was installed"},
      {"venue settings not placed in the release",
       [&] {
         undo = std::make_unique<Restore>(inRelease("config.js"));
         ASSERT_TRUE(RemoveFile(inRelease("config.js")));
       },
       "the venue settings (config.js): could not be loaded"},
      {"no venue settings in data", [&] { ASSERT_TRUE(RemoveFile(root_ / "data/config.js")); }, "<nil>"},
      {"no status record", [&] { ASSERT_TRUE(RemoveFile(Layout{root_.path()}.StatusFile())); },
       "the background service did not report in"},
      {"status names the previous release", [&] { writeStatus("0.8.1-b2026110101"); },
       "the background service is running a different version than expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();  // a fresh root for each case
    c.change();
    EXPECT_EQ(text(check()), c.want);
    undo.reset();
  }
  SetUp();
  EXPECT_EQ(text(check()), "<nil>") << "every change was put back";
}

TEST_F(RealBridge, PortIsNotFreeWhileTheBridgeListens) { EXPECT_FALSE(PortFree(suite->port)); }

}  // namespace
}  // namespace bl
