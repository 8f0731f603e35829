/*
 * Builds an install root in a scratch folder and runs the supervisor on it in a thread of the test
 * process, so a test can change files and watch the effect. A test lays down releases, the current
 * record and the venue's data, calls Start, then polls the log, the status record or the bridge's
 * health address until the expected state shows. Stop writes the stop request and joins the
 * thread. The runner and the test share the thread, its done flag and its result, so one run must
 * be joined before the next Start.
 */
#include "internal/supervisor/testing/till_root.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "internal/base/atomic.h"
#include "internal/base/fsutil.h"
#include "internal/base/http_client.h"
#include "internal/base/json.h"
#include "internal/base/path.h"
#include "internal/base/sha256.h"
#include "internal/core/health.h"
#include "internal/core/manifest.h"
#include "internal/core/records.h"
#include "tests/support/std_path.h"
#include "tests/support/tcp.h"

namespace bl::supervisor::testing {

namespace fs = std::filesystem;
using bl::testing::ReadFile;
using bl::testing::SourceDir;
using bl::testing::WriteFile;

namespace {

// Decided at run time from the path separator, so both branches of placeRuntime compile in every
// build.
bool windowsBuild() { return PathSep() == '\\'; }

// What of the app tree a release does not carry: the venue's own files (each root has its own
// in data) and what running the bridge from the source tree leaves behind.
bool skipped(const std::string& rel) {
  // Paths relative to the app folder, with forward slashes, matched whole. A folder named here
  // drops out with all its contents, because copyApp does not descend into it.
  static const char* const skip[] = {"config.js", "bridge/bridge.config.json", "bridge/dojo.config.json",
                                     "bridge/logs", "bridge/test-output", "node_modules"};
  for (const char* s : skip)
    if (rel == s) return true;
  // Names that begin with a dot are left out at every depth: rfind with position 0 looks at the
  // first character only.
  return Base(rel).rfind('.', 0) == 0;
}

// Recurses with `rel` as the slash path below the app folder, "" being the folder itself. `out`
// collects files only, in the form the manifest needs. It returns void because the ASSERT macros
// require that; a failed one ends just the current level.
void copyApp(const std::string& from, const std::string& to, const std::string& rel, std::vector<std::string>& out) {
  auto names = ListDir(Join(from, FromSlash(rel)));
  ASSERT_TRUE(names) << "cannot list the app tree at " << from << ": " << names.error().Text();
  for (const auto& n : *names) {
    std::string r = rel.empty() ? n : rel + "/" + n;
    if (skipped(r)) continue;
    std::string src = Join(from, FromSlash(r));
    if (IsDir(src)) {
      copyApp(from, to, r, out);
    } else {
      ASSERT_TRUE(CopyFile(src, Join(to, FromSlash(r))));
      out.push_back(r);
    }
  }
}

// The Node.js program a release runs: a small script over the test's own node on Linux, the
// pinned Windows node.exe (linked when the file system allows it) in the Windows build. Linked
// copies are one file: while one release's bridge runs, Windows lets no other link of it be
// deleted, so a release that a test removes while another runs is made without a runtime.
void placeRuntime(const std::string& release) {
  const char* given = std::getenv("BL_TEST_NODE");
  if (windowsBuild()) {
    ASSERT_TRUE(given && Exists(given))
        << "BL_TEST_NODE must name the pinned Windows node.exe (the build takes it from the runtime cache of "
           "tools/node-runtimes.mjs; fill the cache with: node -e \"import('./tools/node-runtimes.mjs')"
           ".then((m) => m.pinnedRuntime('win-x64'))\")";
    std::string exe = Join(release, "runtime", "node.exe");
    ASSERT_TRUE(MkdirAll(Dir(exe)));
    std::error_code ec;
    fs::create_hard_link(ToPath(given), ToPath(exe), ec);
    // A hard link cannot be made across volumes, for example, so any failure falls back to a real
    // copy.
    if (ec) {
      ASSERT_TRUE(CopyFile(given, exe));
    }
    return;
  }
  std::string node = given && *given ? Quote(given) : "node";
  std::string script = Join(release, "runtime", "node");
  // `exec` replaces the shell with Node.js, so the pid the supervisor gets when it starts the
  // script is the one of Node.js itself, and killing it leaves no child behind.
  WriteFile(script, "#!/bin/sh\nexec " + node + " \"$@\"\n");
  std::error_code ec;
  fs::permissions(ToPath(script), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec, ec);
  ASSERT_FALSE(ec) << ec.message();
}

std::string stamp(std::chrono::system_clock::time_point t) { return RFC3339Nano(t); }

}  // namespace

int FreePort() { return bl::testing::UnusedPort(); }

TillRoot::TillRoot() : layout_{dir_.path()}, port_(FreePort()) {}

// Covers a test that left early on a failed ASSERT: destroying a thread that is still joinable
// would terminate the whole test program. A run that already ended needs no stop request, only the
// join.
TillRoot::~TillRoot() {
  if (thread_.joinable()) {
    if (!done_) Stop();
    else thread_.join();
  }
}

// Files are all written before the manifest is made, since sizes and digests are taken from the
// finished copies. The runtime is not listed in the manifest.
std::string TillRoot::MakeRelease(const ReleaseFixture& release) {
  std::string dir = layout_.Release(release.id);
  std::vector<std::string> files;
  copyApp(Join(SourceDir(), "app"), dir, "", files);
  // The pages that the bridge must serve, for an app tree that does not have them yet.
  for (const char* page : {"index.html", "kds.html", "manifest.webmanifest", "sw.js"}) {
    // Only a missing page is written and listed; one that came with the app tree is already in
    // `files`.
    if (!Exists(Join(dir, page))) {
      WriteFile(Join(dir, page), std::string("fixture ") + page + "\n");
      files.push_back(page);
    }
  }
  // Carries the release id, so two releases made from the same app tree still differ in one file.
  WriteFile(Join(dir, "js", "fixture.js"), "export const release = \"" + release.id + "\";\n");
  files.push_back("js/fixture.js");
  if (release.runtime) placeRuntime(dir);

  Manifest m;
  m.Product = kProduct;
  m.AppVersion = release.version;
  m.BuildID = release.id;
  for (const auto& rel : files) {
    FileEntry e;
    e.Path = rel;
    e.Src = "app/" + rel;
    auto size = FileSize(Join(dir, FromSlash(rel)));
    auto digest = SHA256File(Join(dir, FromSlash(rel)));
    // The function returns a string, which rules out ASSERT; a failure is reported and the entry
    // gets size 0 and an empty digest.
    EXPECT_TRUE(size && digest) << rel;
    e.Size = size ? *size : 0;
    e.SHA256 = digest ? *digest : "";
    m.Files.push_back(e);
  }
  m.Launcher.Path = "bin/brightledge-epos";
  m.Launcher.Src = "launcher/brightledge-epos";
  WriteFile(Join(dir, "RELEASE.json"), EncodeManifest(m));
  return dir;
}

void TillRoot::SetCurrent(const std::string& id, const std::string& version, const std::string& previous) {
  Current c;
  c.Release = id;
  c.AppVersion = version;
  c.Previous = previous;
  c.InstalledAt = "2026-12-23T09:15:00.000Z";
  WriteFile(layout_.CurrentFile(), DumpIndented(CurrentJson(c)));
}

void TillRoot::WriteVenueData() {
  // The supervisor hands this port to the bridge; without the file it hands over 0.
  Write("data/state.json", "{\n  \"port\": " + std::to_string(port_) + ",\n  \"browserProfile\": \"\"\n}");
  Write("data/config.js", "window.BL_EPOS_CONFIG = { mode: \"demo\", tillName: \"Bar\" };\n");
  Write("data/bridge.config.json", "{ \"width\": 48 }\n");
  Write("data/dojo.config.json", "{ \"useMock\": true }\n");
}

// Copies the files as they are now, so call it while current.json still names the release to go
// back to. The folder name must stay the same as in WritePending, whose record points there.
std::string TillRoot::MakeBackup() {
  std::string dir = Join(layout_.Backups(), "20261223-091500");
  Json files = Json::object();
  for (const char* rel : {"data/config.js", "data/bridge.config.json", "data/dojo.config.json", "current.json"}) {
    if (!Has(rel)) continue;
    std::string bytes = Read(rel);
    WriteFile(Join(dir, FromSlash(rel)), bytes);
    files[rel] = SHA256Hex(bytes);
  }
  Json list = Json::object();
  list["created"] = "2026-12-23T09:15:00+00:00";
  list["mode"] = "online update";
  list["from"] = kA;
  list["to"] = kB;
  list["files"] = files;
  WriteFile(Join(dir, "BACKUP.json"), DumpIndented(list));
  return dir;
}

// `age` moves the start into the past, so a test gets an old trial without waiting: 90 s at
// 12:00:00 gives a startedAt of 11:58:30.
Pending TillRoot::WritePending(std::chrono::seconds age, int verifySeconds) {
  Pending p;
  p.From = kA;
  p.To = kB;
  p.FromVersion = "0.8.2";
  p.ToVersion = "0.9.0";
  p.BackupDir = Join(layout_.Backups(), "20261223-091500");
  p.StartedAt = stamp(std::chrono::system_clock::now() - age);
  p.Port = port_;
  p.VerifySeconds = verifySeconds;
  Json j = Json::object();
  j["from"] = p.From;
  j["to"] = p.To;
  j["fromVersion"] = p.FromVersion;
  j["toVersion"] = p.ToVersion;
  j["backupDir"] = p.BackupDir;
  j["startedAt"] = p.StartedAt;
  j["port"] = p.Port;
  j["verifySeconds"] = p.VerifySeconds;
  WriteFile(layout_.PendingFile(), DumpIndented(j));
  return p;
}

// An earlier run must have been joined by Stop or WaitEnd, because assigning to a joinable thread
// terminates the program. done_ is cleared before the thread starts, or Stop could take the last
// run's end for this one's. The options are copied, as the caller's may be gone first.
void TillRoot::Start(Options o) {
  done_ = false;
  thread_ = std::thread([this, o] {
    result_ = Run(root(), o);
    done_ = true;
  });
}

// Call it once a log line or a healthy bridge shows the supervisor is up: Run removes any stop
// request it finds at its start. The time returned is measured in steps of about 5 ms and leaves
// out the join.
std::chrono::milliseconds TillRoot::Stop() {
  auto begin = std::chrono::steady_clock::now();
  EXPECT_TRUE(AtomicWrite(layout_.StopFile(), "stop"));
  for (int i = 0; i < 4000 && !done_; i++) std::this_thread::sleep_for(5ms);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
  EXPECT_TRUE(done_) << "the supervisor did not stop within 20 s";
  if (thread_.joinable()) thread_.join();
  EXPECT_TRUE(result_) << result_.error().Text();
  return took;
}

// For runs that end without a request from the test; it blocks until then and does not look at the
// result.
void TillRoot::WaitEnd() {
  if (thread_.joinable()) thread_.join();
}

// Returns the supervisor's messages without time stamp and mark, skipping the bridge's relayed
// output. Only the present bridge.log is read, so lines set aside in bridge.log.old no longer
// count.
std::vector<std::string> TillRoot::Lines() const {
  std::vector<std::string> out;
  std::string log = ReadFile(layout_.BridgeLog());
  const std::string mark = "  [supervisor] ";
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) break;  // a line still being written
    std::string line = log.substr(start, end - start);
    start = end + 1;
    size_t at = line.find(mark);
    if (at == std::string::npos) continue;
    std::string msg = line.substr(at + mark.size());
    if (!msg.empty() && msg.back() == '\r') msg.pop_back();
    out.push_back(msg);
  }
  return out;
}

int TillRoot::Count(const std::string& message) const {
  int n = 0;
  // Matches at the start of a message, so "print bridge stopped" also counts "print bridge stopped
  // on request".
  for (const auto& l : Lines()) n += l.rfind(message, 0) == 0;
  return n;
}

// `n` counts from the start of the log, not from the call; to wait for a new line, pass the
// present count plus one.
bool TillRoot::WaitForLine(const std::string& prefix, std::chrono::milliseconds limit, int n) const {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (Count(prefix) >= n) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

bool TillRoot::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  // One last look, for a condition that came true during the final sleep.
  return done();
}

bool TillRoot::WaitForResult(std::chrono::milliseconds limit) const {
  return WaitUntil(
      [&] {
        auto j = ParseJSON(Read("data/run/update-result.json"));
        // Text that does not parse, or an object without "at", only means another poll.
        return j && j->is_object() && j->contains("at");
      },
      limit);
}

// The port is a parameter because a bridge given port 0 listens on the one in its own settings. A
// probe may take 2 s, so the wait can overrun `limit` by about that much.
bool TillRoot::WaitHealthy(int port, std::chrono::milliseconds limit) const {
  auto end = std::chrono::steady_clock::now() + limit;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/health";
  while (std::chrono::steady_clock::now() < end) {
    auto status = HttpGet(url, 2s);
    if (status && *status == 200) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

int TillRoot::BridgePid() const {
  auto s = ReadStatus(root());
  // 0 stands for no readable status record, so check it before using the pid to kill a process.
  return s ? s->BridgePID : 0;
}

std::string TillRoot::Read(const std::string& rel) const { return ReadFile(Join(root(), FromSlash(rel))); }

void TillRoot::Write(const std::string& rel, const std::string& bytes) const {
  // Whole-file replacement, so that a watch turn never digests a half-saved file.
  auto written = AtomicWrite(Join(root(), FromSlash(rel)), bytes);
  EXPECT_TRUE(written) << rel << ": " << written.error().Text();
}

bool TillRoot::Has(const std::string& rel) const { return Exists(Join(root(), FromSlash(rel))); }

}  // namespace bl::supervisor::testing
