// Test helpers: gzip-compress bytes (as `gzip` would), and a stream over a string that hands
// its bytes out in chunks of a chosen size, so readers meet every buffer boundary.
#pragma once

#include <zlib.h>

#include <string>
#include <string_view>

#include "internal/base/stream.h"

namespace bl::testing {

inline std::string Gzip(std::string_view data, int level = Z_DEFAULT_COMPRESSION) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, uLong(data.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

class ChunkReader : public ReadCloser {
 public:
  ChunkReader(std::string data, size_t chunk) : data_(std::move(data)), chunk_(chunk) {}
  Result<size_t> Read(char* buf, size_t n) override {
    if (closed) return Fail("read after close");
    size_t k = std::min({n, chunk_, data_.size() - at_});
    data_.copy(buf, k, at_);
    at_ += k;
    return k;
  }
  void Close() override { closed = true; }
  bool closed = false;

 private:
  std::string data_;
  size_t chunk_;
  size_t at_ = 0;
};

// Everything a reader gives, read through a buffer of `bufSize` bytes.
inline Result<std::string> ReadToEnd(Reader& r, size_t bufSize = 4096) {
  std::string out, buf(bufSize, '\0');
  for (;;) {
    auto n = r.Read(buf.data(), buf.size());
    if (!n) return Fail(n.error());
    if (*n == 0) return out;
    out.append(buf.data(), *n);
  }
}

}  // namespace bl::testing
