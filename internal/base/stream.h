// Byte streams. A Reader hands out bytes until it reports end of stream (0); a ReadCloser
// must be closed by its owner (Close is also called by the destructor of every
// implementation, so forgetting it leaks nothing).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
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

// Reads `src` ahead on a thread of its own into a few buffers of kStreamBuffer bytes, so that
// what makes the bytes (a decompressor) and what takes them (a digest, a write) run at the
// same time on two cores. Bytes and errors come out in the order `src` gave them, an error
// after every byte read before it. `src` is read by that thread only and must outlive this;
// closing stops the thread and leaves `src` open. Memory stays at the buffers whatever the
// size of the stream.
class ReadAhead final : public ReadCloser {
 public:
  explicit ReadAhead(Reader& src, size_t buffers = 4);
  ~ReadAhead() override;
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next bytes as `src` gave them, valid until the next call; empty at the end.
  Result<std::string_view> Next();
  Result<size_t> Read(char* buf, size_t n) override;
  void Close() override;

 private:
  void fill();

  Reader& src_;
  struct Slot {
    std::vector<char> bytes;
    size_t n = 0;
  };
  std::vector<Slot> slots_;
  std::mutex m_;
  std::condition_variable cv_;
  size_t head_ = 0;      // the oldest filled slot, the one Next hands out
  size_t filled_ = 0;    // slots filled and not yet given back (the one handed out included)
  bool holding_ = false; // the caller holds slot head_
  bool ended_ = false;   // src ended or failed; err_ tells which
  bool stop_ = false;
  std::optional<Error> err_;
  std::string_view rest_;  // what Read has not yet passed on of the slot it holds
  std::thread thread_;
};

}  // namespace bl
