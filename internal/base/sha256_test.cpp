// SHA-256 digests: known values, streaming through the buffer, counts, read errors.
#include "internal/base/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "internal/base/stream.h"
#include "tests/support/bytes.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::ScratchDir;
using testing::WriteFile;

// Hands out `data` in pieces of at most `piece` bytes, then fails with `fail` if set.
class PieceReader : public Reader {
 public:
  PieceReader(std::string data, size_t piece, std::optional<Error> fail = std::nullopt)
      : data_(std::move(data)), piece_(piece), fail_(std::move(fail)) {}
  Result<size_t> Read(char* buf, size_t n) override {
    // The failure comes after all the data has been handed out, so a test knows exactly how many
    // bytes were read before it.
    if (pos_ == data_.size()) {
      if (fail_) return Fail(*fail_);
      return 0;
    }
    // The smallest of the caller's room, the piece size and what is left, so the copy overruns
    // neither buffer.
    size_t k = std::min({n, piece_, data_.size() - pos_});
    std::copy_n(data_.data() + pos_, k, buf);
    pos_ += k;
    return k;
  }

 private:
  std::string data_;
  size_t piece_;
  std::optional<Error> fail_;
  size_t pos_ = 0;
};

// Defined above kKnown, which copies it: objects in one file are initialised in order of
// definition.
const std::string kMillionA(1000000, 'a');

struct Known {
  std::string input;
  const char* digest;
};
// FIPS 180-2 examples.
const Known kKnown[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {kMillionA, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, KnownDigestsInLowerCaseHex) {
  // For the empty input the loop below makes no Update call at all, and the digest must still be
  // the known one.
  for (const auto& k : kKnown) {
    EXPECT_EQ(SHA256Hex(k.input), k.digest) << k.input.size() << " bytes";
    Sha256 h;
    // Fed in uneven pieces: the digest must not depend on how the bytes arrive.
    for (size_t i = 0; i < k.input.size(); i += 7) h.Update(k.input.data() + i, std::min<size_t>(7, k.input.size() - i));
    EXPECT_EQ(h.HexDigest(), k.digest);
    EXPECT_EQ(h.HexDigest(), "") << "a finished digest gives nothing more";
  }
}

TEST(Sha256, HexLowerWritesTwoDigitsPerByte) {
  // Covers a zero byte, a leading zero digit, a trailing zero digit and the highest value.
  const unsigned char raw[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(HexLower(raw, sizeof raw), "000fa0ff");
}

TEST(SHA256Reader, StreamsToTheEndAndCounts) {
  for (const auto& k : kKnown) {
    // Pieces of 7 give many short reads. 1 << 20 is 1048576, more than the longest input, so there
    // the reader's buffer or the data sets the limit.
    for (size_t piece : {size_t{7}, size_t{4096}, size_t{1} << 20}) {
      PieceReader r(k.input, piece);
      auto got = SHA256Reader(r);
      ASSERT_FALSE(got.err) << got.err->Text();
      EXPECT_EQ(got.dc.digest, k.digest) << k.input.size() << " bytes in pieces of " << piece;
      EXPECT_EQ(got.dc.bytes, static_cast<int64_t>(k.input.size()));
    }
  }
}

TEST(SHA256Reader, ReadErrorGivesNoDigestAndTheCountSoFar) {
  // At most 65536 bytes come per read, so the error follows several good reads: four full pieces
  // make 262144 bytes and 37856 remain. All 300000 must be counted.
  PieceReader r(std::string(300000, 'x'), 65536, Error::New("read(payload): I/O error"));
  auto got = SHA256Reader(r);
  ASSERT_TRUE(got.err);
  EXPECT_EQ(got.err->Text(), "read(payload): I/O error");
  EXPECT_EQ(got.dc.digest, "");
  EXPECT_EQ(got.dc.bytes, 300000);
}

TEST(SHA256File, DigestsFilesOfAnySize) {
  ScratchDir d;
  // Sizes around the buffer's edge: nothing, one byte short of it, an exact fit that needs a
  // further read to find the end, and several buffers with a remainder of 5.
  for (size_t size : {size_t{0}, kStreamBuffer - 1, kStreamBuffer, 3 * kStreamBuffer + 5}) {
    const std::string bytes = testing::PatternBytes(size);
    WriteFile(d / "f", bytes);
    auto got = SHA256File(d / "f");
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(*got, SHA256Hex(bytes)) << size;
  }
  WriteFile(d / "million", kMillionA);
  // value_or turns a failure into a plain mismatch instead of reading a value that is not there.
  EXPECT_EQ(SHA256File(d / "million").value_or(""), kKnown[3].digest);
}

TEST(SHA256File, MissingFileIsTheOpenError) {
  ScratchDir d;
  auto got = SHA256File(d / "absent.exe");
  ASSERT_FALSE(got);
  // The open error keeps its system code on the way through SHA256File, so callers can still tell
  // a missing file from other failures.
  EXPECT_TRUE(got.error().NotFound()) << got.error().Text();
  EXPECT_NE(got.error().Text().find("absent.exe"), std::string::npos);
}

TEST(SHA256File, SeveralThreadsAtOnce) {
  ScratchDir d;
  WriteFile(d / "million", kMillionA);
  WriteFile(d / "abc", "abc");
  // Sized up front and never resized while the threads run. Each thread writes its own element, so
  // no lock is needed.
  std::vector<std::string> got(8);
  std::vector<std::thread> threads;
  // Even threads digest the long file and odd ones the short, so state shared between digests
  // would show up as a wrong result. The index is captured by value because the loop goes on
  // changing it.
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] { got[i] = SHA256File(d / (i % 2 ? "abc" : "million")).value_or("failed"); });
  // The results may be read once every thread has been joined, not before.
  for (auto& t : threads) t.join();
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], i % 2 ? kKnown[1].digest : kKnown[3].digest) << i;
}

}  // namespace
}  // namespace bl
