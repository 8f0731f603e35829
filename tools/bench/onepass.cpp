// bl_onepass: the true limit for unpacking and checking a compressed file. One streaming pass
// over a gzip file: read it, inflate it with zlib and digest the inflated bytes with the same
// SHA-256 as the programs (CNG in the Windows build), through fixed buffers, nothing written.
// No installer can check a compressed payload file in less time than this pass takes, so the
// benchmarks state their figures as multiples of it.
//
//   bl_onepass GZ [--threads 2]
//
// --threads 2 inflates on one thread and digests on another (a small ring of buffers between
// them), to measure whether splitting the two pays on this machine. Prints key=value pairs:
// bytes, digest, seconds, peak_kib.
#include <zlib.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/base/sha256.h"
#include "tools/bench/peak_memory.h"

namespace bl::bench {
namespace {

constexpr size_t kChunk = 256 * 1024;

int fail(const std::string& what) {
  std::fprintf(stderr, "bl_onepass: %s\n", what.c_str());
  return 1;
}

// Inflates the gzip file chunk by chunk, handing each filled output buffer to `sink`.
// Returns an empty text on success, else what went wrong.
template <typename Sink>
std::string inflateFile(std::FILE* in, Sink&& sink, char* (*nextBuffer)(void*), void* ctx) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return "zlib could not start";
  std::vector<unsigned char> input(kChunk);
  std::string err;
  int rc = Z_OK;
  char* out = nextBuffer(ctx);
  z.next_out = reinterpret_cast<Bytef*>(out);
  z.avail_out = kChunk;
  while (rc != Z_STREAM_END && err.empty()) {
    if (z.avail_in == 0) {
      size_t n = std::fread(input.data(), 1, input.size(), in);
      if (n == 0) {
        err = std::ferror(in) ? "read error" : "the gzip data ends early";
        break;
      }
      z.next_in = input.data();
      z.avail_in = static_cast<uInt>(n);
    }
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      err = std::string("inflate: ") + (z.msg ? z.msg : "damaged data");
      break;
    }
    if (z.avail_out == 0 || rc == Z_STREAM_END) {
      sink(out, kChunk - z.avail_out);
      if (rc != Z_STREAM_END) {
        out = nextBuffer(ctx);
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = kChunk;
      }
    }
  }
  inflateEnd(&z);
  return err;
}

// One thread: inflate a chunk, digest it, and so on.
std::string singleThread(std::FILE* in, int64_t& bytes, std::string& digest) {
  Sha256 sha;
  std::vector<char> out(kChunk);
  auto next = [](void* ctx) { return static_cast<std::vector<char>*>(ctx)->data(); };
  std::string err = inflateFile(
      in,
      [&](const char* p, size_t n) {
        sha.Update(p, n);
        bytes += static_cast<int64_t>(n);
      },
      next, &out);
  digest = sha.HexDigest();
  return err;
}

// Two threads: the inflater fills the buffers of a ring, the hasher empties them in order.
class Ring {
 public:
  static constexpr size_t kSlots = 4;
  Ring() {
    for (auto& b : bufs_) b.resize(kChunk);
  }
  // For the inflater: the next free buffer (waits until the hasher has emptied it).
  char* acquire() {
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait(l, [&] { return filled_ - hashed_ < kSlots; });
    return bufs_[filled_ % kSlots].data();
  }
  void publish(size_t n) {
    std::lock_guard<std::mutex> l(mu_);
    lens_[filled_ % kSlots] = n;
    ++filled_;
    cv_.notify_all();
  }
  void finish() {
    std::lock_guard<std::mutex> l(mu_);
    done_ = true;
    cv_.notify_all();
  }
  // For the hasher: digests every published buffer until the inflater has finished.
  void drain(Sha256& sha, int64_t& bytes) {
    for (;;) {
      size_t slot, n;
      {
        std::unique_lock<std::mutex> l(mu_);
        cv_.wait(l, [&] { return hashed_ < filled_ || done_; });
        if (hashed_ == filled_) return;
        slot = hashed_ % kSlots;
        n = lens_[slot];
      }
      sha.Update(bufs_[slot].data(), n);
      bytes += static_cast<int64_t>(n);
      std::lock_guard<std::mutex> l(mu_);
      ++hashed_;
      cv_.notify_all();
    }
  }

 private:
  std::array<std::vector<char>, kSlots> bufs_;
  std::array<size_t, kSlots> lens_{};
  size_t filled_ = 0, hashed_ = 0;
  bool done_ = false;
  std::mutex mu_;
  std::condition_variable cv_;
};

std::string twoThreads(std::FILE* in, int64_t& bytes, std::string& digest) {
  Ring ring;
  Sha256 sha;
  std::thread hasher([&] { ring.drain(sha, bytes); });
  auto next = [](void* ctx) { return static_cast<Ring*>(ctx)->acquire(); };
  std::string err = inflateFile(
      in, [&](const char*, size_t n) { ring.publish(n); }, next, &ring);
  ring.finish();
  hasher.join();
  digest = sha.HexDigest();
  return err;
}

}  // namespace
}  // namespace bl::bench

int main(int argc, char** argv) {
  using namespace bl::bench;
  std::vector<std::string> a(argv + 1, argv + argc);
  int threads = 1;
  if (a.size() == 3 && a[1] == "--threads") threads = std::atoi(a[2].c_str());
  if ((a.size() != 1 && a.size() != 3) || (threads != 1 && threads != 2)) {
    std::fprintf(stderr, "usage: bl_onepass GZ [--threads 2]\n");
    return 2;
  }
  std::FILE* in = std::fopen(a[0].c_str(), "rb");
  if (!in) return fail("cannot open " + a[0]);
  std::setvbuf(in, nullptr, _IONBF, 0);  // our own buffer is the only one

  auto start = std::chrono::steady_clock::now();
  int64_t bytes = 0;
  std::string digest;
  std::string err = threads == 2 ? twoThreads(in, bytes, digest) : singleThread(in, bytes, digest);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fclose(in);
  if (!err.empty()) return fail(err);
  if (digest.empty()) return fail("the SHA-256 provider failed");
  std::printf("bytes=%lld digest=%s seconds=%.4f peak_kib=%lld\n", static_cast<long long>(bytes), digest.c_str(),
              seconds, static_cast<long long>(PeakResidentKiB()));
  return 0;
}
