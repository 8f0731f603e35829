// The crash driver: runs one real Install on a scratch root with a folder payload and the
// test platform, and ends its own process on the spot at a point chosen on the command line,
// as a power cut would. The points are reached from outside the engine only: a callback of
// its UI, an opening or a read of the payload, or a call of the platform, so the engine needs
// no hook of its own for this.
//
//   engine_crash_driver install --root R --payload P [--check] [--arch A] [--fail-health]
//                               [--no-space] [--kill POINT] [--times]
//   engine_crash_driver make-payload --out DIR --version V --seq N [--runtime FILE]
//
// make-payload writes a small payload (the engine tests' one); --runtime puts the given
// file's bytes into both runtimes, for a payload of real size.
//
// POINT: step:N (as step N begins), detail:TEXT (the first detail starting with TEXT),
// open:N (the N-th payload opening once step 5 has begun), read:N (once step 5 has read N
// bytes of the payload), platform:OP[:K] (inside the K-th call of the platform operation OP),
// health:K (inside the K-th live check).
//
// --no-space makes the computer report almost no free space, so that a run recovers an
// interrupted one and then stops in step 1 having changed nothing of its own.
//
// Without a kill the driver prints the Result ("OK 1", "MODE ...", "PLAIN ...") and exits
// with 0 when it is OK, 1 otherwise; --times adds "TIME <step> <seconds>" at every step and
// the end, and "PEAK_KIB <n>".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/fsutil.h"
#include "internal/engine/install.h"
#include "internal/engine/testing/fake_platform.h"
#include "internal/engine/testing/payload.h"
#include "tests/engine-crash/die.h"

namespace bl::crash {
namespace {


struct KillPoint {
  std::string kind;  // step, detail, open, read, platform, health; empty: none
  std::string what;  // the detail's text, the platform operation
  int64_t n = 1;
};

KillPoint parsePoint(const std::string& s) {
  KillPoint p;
  auto colon = s.find(':');
  p.kind = s.substr(0, colon);
  std::string rest = colon == std::string::npos ? "" : s.substr(colon + 1);
  if (p.kind == "detail") {
    p.what = rest;
  } else if (p.kind == "platform") {
    auto c2 = rest.find(':');
    p.what = rest.substr(0, c2);
    if (c2 != std::string::npos) p.n = std::atoll(rest.c_str() + c2 + 1);
  } else {
    p.n = std::atoll(rest.c_str());
  }
  return p;
}

// Shared between the UI, the payload tree and the platform.
struct Run {
  KillPoint kill;
  int step = 0;
  bool times = false;
  Steady::time_point start = Steady::now();
  int64_t opensInUnpack = 0;
  int64_t bytesInUnpack = 0;
  std::map<std::string, int64_t> platformCalls;
  int64_t healthCalls = 0;

  void at(const std::string& kind, int64_t n, const std::string& what = "") {
    if (kill.kind != kind) return;
    if (kind == "detail" ? what.rfind(kill.what, 0) == 0 : (what == kill.what && n == kill.n)) {
      std::fflush(stdout);
      DieNow();
    }
  }
  void mark(const std::string& label) {
    if (!times) return;
    double s = std::chrono::duration<double>(Steady::now() - start).count();
    std::printf("TIME %s %.3f\n", label.c_str(), s);
  }
};

class DyingUI : public engine::UI {
 public:
  explicit DyingUI(Run& r) : r_(r) {}
  void Step(int n, int, const std::string& title) override {
    r_.step = n;
    r_.mark(std::to_string(n) + "-" + title);
    r_.at("step", n);
  }
  void Detail(const std::string& text) override { r_.at("detail", 0, text); }
  void Warn(const std::string&) override {}

 private:
  Run& r_;
};

// Counts what step 5 reads, to die part-way through a file.
class CountingReader : public ReadCloser {
 public:
  CountingReader(ReadCloserPtr in, Run& r) : in_(std::move(in)), r_(r) {}
  Result<size_t> Read(char* buf, size_t n) override {
    auto got = in_->Read(buf, n);
    if (got && r_.step == 5 && r_.kill.kind == "read") {
      r_.bytesInUnpack += static_cast<int64_t>(*got);
      if (r_.bytesInUnpack >= r_.kill.n) r_.at("read", r_.kill.n);
    }
    return got;
  }
  void Close() override { in_->Close(); }

 private:
  ReadCloserPtr in_;
  Run& r_;
};

class DyingTree : public FileTree {
 public:
  DyingTree(const std::string& dir, Run& r) : inner_(dir), r_(r) {}
  Result<std::string> ReadFile(const std::string& rel) const override { return inner_.ReadFile(rel); }
  Result<ReadCloserPtr> Open(const std::string& rel) const override {
    if (r_.step == 5) r_.at("open", ++r_.opensInUnpack);
    auto f = inner_.Open(rel);
    if (!f) return f;
    return ReadCloserPtr(std::make_unique<CountingReader>(std::move(*f), r_));
  }

 private:
  FolderTree inner_;
  Run& r_;
};

class DyingPlatform : public testing::FakePlatform {
 public:
  explicit DyingPlatform(Run& r) : r_(r) {}
  Result<void> BackupShortcuts(const std::string& folder) override {
    at("BackupShortcuts");
    return FakePlatform::BackupShortcuts(folder);
  }
  Result<void> OpenTill(const Layout& l) override {
    at("OpenTill");
    return FakePlatform::OpenTill(l);
  }
  Result<void> RestartLegacy(const std::optional<LegacyInstall>& older) override {
    at("RestartLegacy");
    return FakePlatform::RestartLegacy(older);
  }
  Result<void> RestoreShortcuts(const std::string& folder) override {
    at("RestoreShortcuts");
    return FakePlatform::RestoreShortcuts(folder);
  }
  Result<void> SetupShortcuts(const Layout& l, const std::string& browser) override {
    at("SetupShortcuts");
    return FakePlatform::SetupShortcuts(l, browser);
  }
  Result<void> WriteUninstallEntry(const Layout& l, const UninstallInfo& info) override {
    at("WriteUninstallEntry");
    return FakePlatform::WriteUninstallEntry(l, info);
  }
  Result<void> BackupUninstallEntry(const std::string& folder) override {
    at("BackupUninstallEntry");
    return FakePlatform::BackupUninstallEntry(folder);
  }
  Result<void> RestoreUninstallEntry(const std::string& folder) override {
    at("RestoreUninstallEntry");
    return FakePlatform::RestoreUninstallEntry(folder);
  }
  Result<void> StartService(const Layout& l) override {
    at("StartService");
    return FakePlatform::StartService(l);
  }
  Result<void> StopEverything(const Layout& l, const std::string& profile,
                              const std::optional<LegacyInstall>& older) override {
    at("StopEverything");
    return FakePlatform::StopEverything(l, profile, older);
  }

 private:
  void at(const std::string& op) { r_.at("platform", ++r_.platformCalls[op], op); }
  Run& r_;
};

std::map<std::string, std::string> flags(int argc, char** argv, int from) {
  std::map<std::string, std::string> f;
  for (int i = from; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) != 0) continue;
    bool valued = i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0;
    f[a.substr(2)] = valued ? argv[++i] : "1";
  }
  return f;
}

int install(std::map<std::string, std::string> f) {
  if (!f.count("root") || !f.count("payload")) return 2;
  Run run;
  run.kill = parsePoint(f["kill"]);
  run.times = f.count("times") > 0;

  DyingPlatform plat(run);
  if (f.count("arch")) plat.arch = f["arch"];
  if (f.count("no-space")) plat.freeBytes = uint64_t(1000);
  const bool failHealth = f.count("fail-health") > 0;
  plat.health = [&](const std::string&, int) -> Result<void> {
    run.at("health", ++run.healthCalls);
    if (failHealth && run.healthCalls == 1) return Fail("the print bridge did not start");
    return Ok();
  };
  DyingTree tree(f["payload"], run);
  DyingUI ui(run);

  engine::Options o;
  o.FS = &tree;
  o.Platform = &plat;
  o.Root = f["root"];
  o.Check = f.count("check") > 0;
  o.UI = &ui;
  o.probes = plat.probes();
  engine::Result r = engine::Install({}, o);
  run.mark("end");
  if (run.times) std::printf("PEAK_KIB %lld\n", static_cast<long long>(PeakMemoryKiB()));
  std::printf("OK %d\nMODE %s\nRELEASE %s\nROLLEDBACK %d\nBACKUP %s\nPLAIN %s\n", r.OK ? 1 : 0, r.Mode.c_str(),
              r.Release.c_str(), r.RolledBack ? 1 : 0, r.BackupDir.c_str(), r.Plain.c_str());
  return r.OK ? 0 : 1;
}

int makePayload(std::map<std::string, std::string> f) {
  if (!f.count("out") || !f.count("version") || !f.count("seq")) return 2;
  testing::TestPayload p(f["version"], std::atoll(f["seq"].c_str()));
  p.gzipLevel = 6;  // as gzip compresses by default
  if (f.count("runtime")) {
    auto bytes = ReadAll(f["runtime"]);
    if (!bytes) {
      std::fprintf(stderr, "%s\n", bytes.error().Text().c_str());
      return 1;
    }
    for (auto& file : p.files)
      if (file.gzip) file.content = *bytes;
  }
  return p.writeTo(f["out"]) ? 0 : 1;
}

}  // namespace
}  // namespace bl::crash

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string cmd = argv[1];
  auto f = bl::crash::flags(argc, argv, 2);
  if (cmd == "install") return bl::crash::install(f);
  if (cmd == "make-payload") return bl::crash::makePayload(f);
  return 2;
}
