#include "internal/base/gzip.h"

#include <zlib.h>

#include <optional>
#include <vector>

namespace bl {

struct GzipReader::State {
  Reader* src = nullptr;
  z_stream z{};
  gz_header head{};
  bool live = false;  // inflateInit2 succeeded and inflateEnd not yet called
  bool srcEnded = false;
  bool done = false;
  std::optional<Error> err;
  std::vector<unsigned char> in = std::vector<unsigned char>(kStreamBuffer);

  ~State() {
    if (live) inflateEnd(&z);
  }

  Error fail(const char* what) {
    err = Error::New(std::string("gzip: ") + what);
    return *err;
  }
  Error zfail(int ret) {
    const char* m = z.msg ? z.msg : ret == Z_MEM_ERROR ? "out of memory" : "invalid compressed data";
    return fail(m);
  }

  // Tops up the input when zlib has used it all. False on a read error (kept in err).
  bool fill() {
    if (z.avail_in > 0 || srcEnded) return true;
    auto n = src->Read(reinterpret_cast<char*>(in.data()), in.size());
    if (!n) {
      err = n.error();
      return false;
    }
    if (*n == 0) srcEnded = true;
    z.next_in = in.data();
    z.avail_in = uInt(*n);
    return true;
  }
};

GzipReader::GzipReader(std::unique_ptr<State> s) : s_(std::move(s)) {}
GzipReader::~GzipReader() { Close(); }

Result<std::unique_ptr<GzipReader>> GzipReader::Open(Reader& src) {
  auto s = std::make_unique<State>();
  s->src = &src;
  // 16 + MAX_WBITS: the gzip wrapper only (no zlib or raw deflate streams).
  int ret = inflateInit2(&s->z, 16 + MAX_WBITS);
  if (ret != Z_OK) return Fail(s->zfail(ret));
  s->live = true;
  ret = inflateGetHeader(&s->z, &s->head);
  if (ret != Z_OK) return Fail(s->zfail(ret));
  // Z_BLOCK stops right after the header, before the first deflate block: nothing is
  // decompressed yet, but a stream that is not gzip is known now.
  unsigned char none = 0;
  while (s->head.done == 0) {
    if (!s->fill()) return Fail(*s->err);
    if (s->z.avail_in == 0) return Fail(s->fail("unexpected end of stream in the header"));
    s->z.next_out = &none;
    s->z.avail_out = 0;
    ret = inflate(&s->z, Z_BLOCK);
    if (ret != Z_OK && ret != Z_BUF_ERROR) return Fail(s->zfail(ret));
  }
  return std::unique_ptr<GzipReader>(new GzipReader(std::move(s)));
}

Result<size_t> GzipReader::Read(char* buf, size_t n) {
  State& s = *s_;
  if (!s.live) return Fail(s.err ? *s.err : Error::New("gzip: read after close"));
  if (s.err) return Fail(*s.err);
  if (s.done || n == 0) return size_t(0);
  if (n > 0x40000000) n = 0x40000000;
  s.z.next_out = reinterpret_cast<Bytef*>(buf);
  s.z.avail_out = uInt(n);
  for (;;) {
    if (!s.fill()) return Fail(*s.err);
    const bool noInput = s.z.avail_in == 0;
    const uInt before = s.z.avail_in;
    int ret = inflate(&s.z, Z_NO_FLUSH);
    const size_t produced = n - s.z.avail_out;
    if (ret == Z_STREAM_END) {
      // The member's checksum and length matched. Another member may follow.
      if (!s.fill()) return Fail(*s.err);
      if (s.z.avail_in == 0) {
        s.done = true;
        return produced;
      }
      inflateReset(&s.z);
      if (produced > 0) return produced;
      continue;
    }
    if (ret == Z_OK || ret == Z_BUF_ERROR) {
      if (produced > 0) return produced;
      if (noInput && s.srcEnded) return Fail(s.fail("unexpected end of stream"));
      if (!noInput && s.z.avail_in == before) return Fail(s.fail("no progress in the compressed data"));
      continue;
    }
    return Fail(s.zfail(ret));
  }
}

void GzipReader::Close() {
  if (!s_ || !s_->live) return;
  inflateEnd(&s_->z);
  s_->live = false;
}

}  // namespace bl
