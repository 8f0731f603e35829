// bl_bench: the measuring half of scripts/bench. Each command does one job in a fresh
// process, so the peak memory it reports is that job's alone, and prints key=value pairs
// for the script to put in its table.
//
//   bl_bench make PATH MEGABYTES   a deterministic test file, about as compressible as a
//                                  program such as node.exe
//   bl_bench sha256 PATH           SHA256File over it
//   bl_bench inflate DIR NAME      openSrc of the gzip entry DIR/NAME, read to the end
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/file.h"
#include "internal/base/fstree.h"
#include "internal/base/sha256.h"
#include "internal/base/stream.h"
#include "internal/core/manifest.h"
#include "tools/bench/peak_memory.h"

namespace bl::bench {
namespace {


double secondsSince(Steady::time_point start) {
  return std::chrono::duration<double>(Steady::now() - start).count();
}

int fail(const std::string& what) {
  std::fprintf(stderr, "bl_bench: %s\n", what.c_str());
  return 1;
}

// xorshift64*: the same bytes on every machine and every run.
struct Random {
  uint64_t s = 0x9e3779b97f4a7c15ull;
  uint64_t next() {
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 0x2545f4914f6cdd1dull;
  }
};

// Tokens drawn from a small vocabulary, skewed towards the first ones, with stretches of
// noise between them: compresses to roughly 40 % with gzip, as machine code does.
int make(const std::string& path, int64_t megabytes) {
  Random rnd;
  std::vector<std::string> vocabulary(2048);
  for (auto& word : vocabulary) {
    word.resize(4 + rnd.next() % 21);
    for (char& c : word) c = static_cast<char>(rnd.next());
  }
  auto out = File::Create(path, 0644, Share::kAll);
  if (!out) return fail(out.error().Text());
  const int64_t total = megabytes * 1024 * 1024;
  std::string buf;
  buf.reserve(kStreamBuffer + 64);
  int64_t written = 0;
  while (written < total) {
    buf.clear();
    while (buf.size() < kStreamBuffer) {
      uint64_t r = rnd.next();
      if (r % 20 == 0) {
        for (int i = 0, n = 1 + static_cast<int>((r >> 8) % 8); i < n; ++i) buf += static_cast<char>(rnd.next());
      } else {
        uint64_t pick = (r >> 16) % vocabulary.size();
        buf += vocabulary[pick * pick / vocabulary.size()];
      }
    }
    size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buf.size()), total - written));
    if (auto w = out->WriteAll(std::string_view(buf.data(), n)); !w) return fail(w.error().Text());
    written += static_cast<int64_t>(n);
  }
  if (auto c = out->CloseChecked(); !c) return fail(c.error().Text());
  std::printf("bytes=%lld\n", static_cast<long long>(written));
  return 0;
}

int sha256(const std::string& path) {
  auto start = Steady::now();
  auto digest = SHA256File(path);
  double seconds = secondsSince(start);
  if (!digest) return fail(digest.error().Text());
  std::printf("digest=%s seconds=%.4f peak_kib=%lld\n", digest->c_str(), seconds,
              static_cast<long long>(PeakResidentKiB()));
  return 0;
}

int inflate(const std::string& dir, const std::string& name) {
  FolderTree tree(dir);
  FileEntry entry;
  entry.Path = name;
  entry.Src = name;
  entry.Gzip = true;
  auto start = Steady::now();
  auto src = openSrc(tree, entry);
  if (!src) return fail(src.error().Text());
  std::vector<char> buf(kStreamBuffer);
  int64_t bytes = 0;
  for (;;) {
    auto n = (*src)->Read(buf.data(), buf.size());
    if (!n) return fail(n.error().Text());
    if (*n == 0) break;
    bytes += static_cast<int64_t>(*n);
  }
  (*src)->Close();
  double seconds = secondsSince(start);
  std::printf("bytes=%lld seconds=%.4f peak_kib=%lld\n", static_cast<long long>(bytes), seconds,
              static_cast<long long>(PeakResidentKiB()));
  return 0;
}

}  // namespace
}  // namespace bl::bench

int main(int argc, char** argv) {
  using namespace bl::bench;
  std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 3 && a[0] == "make") return make(a[1], std::atoll(a[2].c_str()));
  if (a.size() == 2 && a[0] == "sha256") return sha256(a[1]);
  if (a.size() == 3 && a[0] == "inflate") return inflate(a[1], a[2]);
  std::fprintf(stderr, "usage: bl_bench make PATH MEGABYTES | sha256 PATH | inflate DIR NAME\n");
  return 2;
}
