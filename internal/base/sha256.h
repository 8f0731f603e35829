// SHA-256 digests in 64 lower-case hexadecimal characters, streamed through a fixed buffer
// (Windows CNG in the Windows build, OpenSSL's EVP elsewhere).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "internal/base/result.h"
#include "internal/base/stream.h"

namespace bl {

// An incremental digest: Update any number of times, then HexDigest once. One object
// serves one thread; separate objects may be used on several threads at once.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Update(const void* data, size_t n);
  // The hex digest; the object is finished afterwards (later calls give ""). Empty too when
  // the system's hash provider failed, which callers report as an error.
  std::string HexDigest();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The digest of bytes held in memory.
std::string SHA256Hex(std::string_view bytes);
// Lower-case hex of raw bytes.
std::string HexLower(const unsigned char* data, size_t n);

struct DigestCount {
  std::string digest;  // empty on a read error
  int64_t bytes = 0;   // bytes read (so far, on error)
};
// Reads the stream to its end through a fixed buffer (kStreamBuffer). A read error is
// returned with an empty digest and the count so far.
struct SHA256ReadResult {
  DigestCount dc;
  std::optional<Error> err;
};
SHA256ReadResult SHA256Reader(Reader& r);

// Opens the file (an open failure is returned), digests it, closes it.
Result<std::string> SHA256File(const std::string& path);

}  // namespace bl
