// health_bench: times HealthCheck over a whole release against a print bridge that is
// already running (scripts/bench.d/health starts one). It builds the entries from the release
// folder, an install root whose venue settings and status record match, waits for the bridge
// to answer, then runs the check several times and prints one line of figures:
//   runs=N best_ms=.. mean_ms=.. requests=.. requests_per_s=..
//
//   health_bench <release folder> <port> [runs]
//
// Exits 1 when a check fails (a wrong result is no figure), 2 on bad arguments.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "internal/base/atomic.h"
#include "internal/base/clock.h"
#include "internal/base/fsutil.h"
#include "internal/base/http_client.h"
#include "internal/base/path.h"
#include "internal/base/sha256.h"
#include "internal/core/health.h"
#include "internal/core/layout.h"
#include "internal/core/records.h"
#include "tests/support/std_path.h"

namespace fs = std::filesystem;
using bl::Steady;
using namespace std::chrono_literals;

namespace {

const char* const kRelease = "bench-release";

std::vector<bl::FileEntry> entriesOf(const std::string& release) {
  std::vector<bl::FileEntry> out;
  std::error_code ec;
  const fs::path base = bl::ToPath(release);
  for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string rel = bl::ToSlash(bl::FromPath(it->path().lexically_relative(base)));
    if (rel == "config.js" || rel.rfind("bridge/logs/", 0) == 0) continue;
    auto sum = bl::SHA256File(bl::FromPath(it->path()));
    if (!sum) continue;
    out.push_back({.Path = rel, .SHA256 = *sum});
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.Path < b.Path; });
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: health_bench <release folder> <port> [runs]\n");
    return 2;
  }
  const std::string release = argv[1];
  const int port = std::atoi(argv[2]);
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;

  // An install root beside the release: the venue's settings as placed, the status record.
  std::error_code ec;
  const std::string root = bl::FromPath(fs::temp_directory_path(ec) / ("bl-health-bench-" + std::to_string(port)));
  auto config = bl::ReadAll(bl::Join(release, "config.js"));
  if (!bl::MkdirAll(bl::Layout{root}.Run()) || !config) {
    std::fprintf(stderr, "cannot prepare the install root %s\n", root.c_str());
    return 1;
  }
  auto cleanup = [&] { (void)bl::RemoveAll(root); };
  if (!bl::AtomicWrite(bl::Join(bl::Layout{root}.Data(), "config.js"), *config) ||
      !bl::AtomicWrite(bl::Layout{root}.StatusFile(), bl::EncodeStatus({.Release = kRelease, .Port = port}))) {
    std::fprintf(stderr, "cannot write into the install root %s\n", root.c_str());
    cleanup();
    return 1;
  }
  const auto files = entriesOf(release);

  // Once the bridge answers: the figure is the check itself, not Node.js starting.
  const std::string health = "http://127.0.0.1:" + std::to_string(port) + "/api/health";
  for (auto end = Steady::now() + 30s;;) {
    auto st = bl::HttpGet(health, 2s);
    if (st && *st == 200) break;
    if (Steady::now() > end) {
      std::fprintf(stderr, "the print bridge does not answer on port %d\n", port);
      cleanup();
      return 1;
    }
    std::this_thread::sleep_for(50ms);
  }

  long requests = 0;
  bl::HealthOptions o;
  o.onRequest = [&](const std::string&) { ++requests; };
  double best = 1e9, total = 0;
  for (int i = 0; i < runs; ++i) {
    requests = 0;
    auto start = Steady::now();
    auto r = bl::HealthCheck(root, files, kRelease, port, 0ms, o);
    double ms = std::chrono::duration<double, std::milli>(Steady::now() - start).count();
    if (!r) {
      std::fprintf(stderr, "the health check failed: %s\n", r.error().Text().c_str());
      cleanup();
      return 1;
    }
    best = std::min(best, ms);
    total += ms;
  }
  std::printf("runs=%d best_ms=%.1f mean_ms=%.1f requests=%ld requests_per_s=%.0f\n", runs, best, total / runs, requests,
              requests / (best / 1000.0));
  cleanup();
  return 0;
}
