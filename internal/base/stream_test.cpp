/*
 * Tests the closing stream and the read-ahead against small fake sources: one logs its calls, one
 * yields a known string in bounded pieces and may then fail, and one never ends. The read-ahead
 * cases rebuild the whole string through Next or Read and compare it with the original, then check
 * how the stream ended.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/stream.h"
#include "tests/support/bytes.h"

namespace bl {
namespace {

struct Recording : ReadCloser {
  // The log is held by reference, so its entries outlive the recorder, which readCloser owns and
  // destroys.
  Recording(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
  Result<size_t> Read(char* buf, size_t n) override {
    log.push_back("read " + name);
    // One byte per read, the first letter of the name: 'd' proves the decompressor was read and
    // not the file.
    if (n) buf[0] = name[0];
    return n ? 1 : 0;
  }
  void Close() override { log.push_back("close " + name); }
  std::string name;
  std::vector<std::string>& log;
};

TEST(ReadCloser, ReadsFromItsReaderAndClosesInListOrderOnce) {
  std::vector<std::string> log;
  auto first = std::make_unique<Recording>("decompressor", log);
  // Taken before the move below: the unique_ptr changes hands, but the object stays at the same
  // address.
  Reader* reader = first.get();
  std::vector<ReadCloserPtr> closers;
  closers.push_back(std::move(first));
  closers.push_back(std::make_unique<Recording>("file", log));
  {
    readCloser rc(reader, std::move(closers));
    char c = 0;
    auto n = rc.Read(&c, 1);
    ASSERT_TRUE(n);
    EXPECT_EQ(c, 'd');
    rc.Close();
    EXPECT_FALSE(rc.Read(&c, 1)) << "reading after close";
    rc.Close();
  }  // the destructor does not close again
  // The refused read, the second Close and the destructor must add nothing to these three entries.
  EXPECT_EQ(log, (std::vector<std::string>{"read decompressor", "close decompressor", "close file"}));
}

// Gives `bytes` in reads of at most `step` bytes, then fails when `fail` is set.
struct Chunked : Reader {
  Chunked(std::string bytes, size_t step, bool fail) : bytes(std::move(bytes)), step(step), fail(fail) {}
  Result<size_t> Read(char* buf, size_t n) override {
    if (at == bytes.size()) {
      if (fail) return Fail("the source broke");
      return size_t{0};
    }
    // The last piece may be shorter than step: 1310737 bytes in steps of 7777 end with one of
    // 4201.
    size_t k = std::min({n, step, bytes.size() - at});
    std::copy_n(bytes.data() + at, k, buf);
    at += k;
    return k;
  }
  std::string bytes;
  size_t step;
  bool fail;
  size_t at = 0;
};

TEST(ReadAhead, GivesEveryByteInOrderThenTheEndOrTheError) {
  // Five full buffers and 17 bytes over: even the largest reads need six slots' worth, so the ring
  // of three used below has to wrap.
  const std::string bytes = testing::PatternBytes(5 * kStreamBuffer + 17);
  struct Case {
    const char* name;
    size_t step;      // the source's largest read
    size_t take;      // Read's buffer; 0: Next
    bool fail;
  } cases[] = {
      {"large reads, taken whole", kStreamBuffer, 0, false},
      {"odd reads, taken whole", 7777, 0, false},
      {"odd reads, taken in small pieces", 7777, 1000, false},
      {"a source that fails after its bytes", 30000, 0, true},
      {"a source that fails, read in pieces", 30000, 4096, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Chunked src(bytes, c.step, c.fail);
    ReadAhead ahead(src, 3);
    std::string got;
    std::optional<Error> err;
    // Empty when take is 0, where the loop calls Next and leaves this buffer alone.
    std::vector<char> buf(c.take);
    for (;;) {
      if (c.take == 0) {
        auto next = ahead.Next();
        if (!next) {
          err = next.error();
          break;
        }
        if (next->empty()) break;
        got.append(next->data(), next->size());
      } else {
        auto n = ahead.Read(buf.data(), buf.size());
        if (!n) {
          err = n.error();
          break;
        }
        if (*n == 0) break;
        got.append(buf.data(), *n);
      }
    }
    // Checked for failing sources too: every byte must arrive before the error does.
    EXPECT_EQ(got.size(), bytes.size());
    EXPECT_TRUE(got == bytes) << "bytes lost, doubled or out of order";
    ASSERT_EQ(err.has_value(), c.fail);
    if (err) {
      EXPECT_EQ(err->Text(), "the source broke");
    }
  }
}

// Never ends: closing the read-ahead must still stop its thread.
struct Endless : Reader {
  Result<size_t> Read(char* buf, size_t n) override {
    std::fill_n(buf, n, 'x');
    return n;
  }
};

TEST(ReadAhead, ClosingStopsItsThreadAndLaterReadsFail) {
  Endless src;
  // The source never reports an end, so the thread stops only through Close, whether it is then
  // reading or waiting for a free slot.
  ReadAhead ahead(src);
  auto first = ahead.Next();
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->empty());
  ahead.Close();  // returns: the thread has stopped
  EXPECT_FALSE(ahead.Next());
  char c;
  EXPECT_FALSE(ahead.Read(&c, 1));
}

}  // namespace
}  // namespace bl
