// Byte streams. A Reader hands out bytes until it reports end of stream (0); a ReadCloser
// must be closed by its owner (Close is also called by the destructor of every
// implementation, so forgetting it leaks nothing).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "internal/base/result.h"

namespace bl {

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads up to n bytes into buf. 0 means end of stream.
  virtual Result<size_t> Read(char* buf, size_t n) = 0;
};

class ReadCloser : public Reader {
 public:
  // Releases what the stream holds. Safe to call more than once.
  virtual void Close() = 0;
};

using ReadCloserPtr = std::unique_ptr<ReadCloser>;

// The copy and hashing buffer size used throughout: large enough for full-speed streaming,
// small enough to keep the installer's memory flat.
inline constexpr size_t kStreamBuffer = 256 * 1024;

}  // namespace bl

namespace bl {

// A stream that reads from `reader` and owns a list of things to close (`closers`): closing
// it closes each in list order, ignores what they report, and always succeeds. `reader` is
// usually the first closer (a decompressor over the second, the file it reads). Reading
// after Close fails.
class readCloser final : public ReadCloser {
 public:
  readCloser(Reader* reader, std::vector<ReadCloserPtr> closers);
  ~readCloser() override;
  Result<size_t> Read(char* buf, size_t n) override;
  void Close() override;

 private:
  Reader* reader_;
  std::vector<ReadCloserPtr> closers_;
  bool closed_ = false;
};

}  // namespace bl
