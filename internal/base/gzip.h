// Streaming gzip (RFC 1952) decompression through zlib, with fixed buffers: memory stays the
// same whatever the size of the stream. Concatenated gzip members read as one stream, as
// `gzip -d` reads them. Damaged data of any kind (header, deflate data, checksum, length, a
// stream cut short) is a read error, never a short result.
#pragma once

#include <memory>

#include "internal/base/result.h"
#include "internal/base/stream.h"

namespace bl {

class GzipReader final : public ReadCloser {
 public:
  // Starts decompressing `src`, reading the gzip header at once: a stream that is not gzip
  // fails here. `src` must outlive the reader; closing the reader does not close it.
  static Result<std::unique_ptr<GzipReader>> Open(Reader& src);
  ~GzipReader() override;
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // Decompressed bytes; 0 once the last member ended exactly at the end of `src`. An error
  // repeats on every later call.
  Result<size_t> Read(char* buf, size_t n) override;
  // Ends the decompressor. Later reads fail.
  void Close() override;

 private:
  struct State;
  explicit GzipReader(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
};

}  // namespace bl
