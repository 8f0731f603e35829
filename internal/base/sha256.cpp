// The parts of SHA-256 hashing that are the same on every system; the digest itself comes
// from sha256_posix.cpp (OpenSSL) or sha256_windows.cpp (CNG).
#include "internal/base/sha256.h"

#include <vector>

#include "internal/base/file.h"

namespace bl {

std::string HexLower(const unsigned char* data, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    // High half first, so 0xa0 becomes "a0"; a small byte keeps its leading zero.
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

std::string SHA256Hex(std::string_view bytes) {
  Sha256 h;
  h.Update(bytes.data(), bytes.size());
  return h.HexDigest();
}

namespace {

const Error& errHashProvider() {
  static const Error e = Error::New("sha256: the system's hash provider failed");
  return e;
}

}  // namespace

SHA256ReadResult SHA256Reader(Reader& r) {
  SHA256ReadResult out;
  Sha256 h;
  std::vector<char> buf(kStreamBuffer);
  for (;;) {
    auto n = r.Read(buf.data(), buf.size());
    if (!n) {
      // Leaves before HexDigest, so the digest stays empty while the byte count tells how far the
      // reading got.
      out.err = n.error();
      return out;
    }
    if (*n == 0) break;
    h.Update(buf.data(), *n);
    out.dc.bytes += static_cast<int64_t>(*n);
  }
  out.dc.digest = h.HexDigest();
  // An empty stream still has a 64-character digest, so an empty string here can mean just one
  // thing: the hashing itself failed.
  if (out.dc.digest.empty()) out.err = errHashProvider();
  return out;
}

Result<std::string> SHA256File(const std::string& path) {
  auto f = File::OpenRead(path);
  if (!f) return Fail(f.error());
  SHA256ReadResult r = SHA256Reader(*f);
  // The error is checked first because the digest is empty whenever one is set.
  if (r.err) return Fail(*r.err);
  return r.dc.digest;
}

}  // namespace bl
