/*
 * Runs GzipReader over in-memory gzip streams, whole and damaged, and checks at which stage each
 * failure shows. The source hands over its bytes in a chosen chunk size and ReadToEnd drains the
 * reader. A header fault must surface in Open, later damage in a read. Errors found while
 * decompressing start with "gzip: ", while a source's own error keeps its text.
 */
#include <gtest/gtest.h>

#include <random>

#include "internal/base/gzip.h"
#include "internal/base/testing/gzip_data.h"

namespace bl {
namespace {

using testing::ChunkReader;
using testing::Gzip;
using testing::ReadToEnd;

// The fixed seed repeats the same bytes in every run; about one in seven is arbitrary, the rest
// are a, b or c.
std::string noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng() % 7 == 0 ? rng() : 'a' + rng() % 3);  // compressible, not trivial
  return s;
}

TEST(GzipReader, DecompressesWhateverTheBufferBoundaries) {
  const std::string big = noise(3 * kStreamBuffer + 17, 1);
  struct Case {
    const char* name;
    std::string plain;
    std::string gz;
  } cases[] = {
      {"empty", "", Gzip("")},
      {"one byte", "x", Gzip("x")},
      {"stored, no compression", "stored bytes", Gzip("stored bytes", 0)},
      {"larger than the input buffer", big, Gzip(big)},
      {"two members read as one stream", "first|second", Gzip("first|") + Gzip("second")},
  };
  // A chunk of 1 splits the header, the deflate data and the 8-byte trailer at each byte, so
  // zlib's state must carry over from one fill() to the next.
  for (const Case& tc : cases)
    for (size_t chunk : {size_t(1), size_t(7), size_t(4096), size_t(1) << 20})
      for (size_t out : {size_t(1), size_t(1000), kStreamBuffer}) {
        ChunkReader src(tc.gz, chunk);
        auto gz = GzipReader::Open(src);
        ASSERT_TRUE(gz) << tc.name << ": " << gz.error().Text();
        auto got = ReadToEnd(**gz, out);
        ASSERT_TRUE(got) << tc.name << " chunk " << chunk << " out " << out << ": " << got.error().Text();
        EXPECT_EQ(*got, tc.plain) << tc.name << " chunk " << chunk << " out " << out;
        auto again = (*gz)->Read(nullptr, 0);
        EXPECT_TRUE(again && *again == 0);
      }
}

// With only 6 of the header's 10 or more bytes, Open's loop runs out of input before head.done is
// set.
TEST(GzipReader, ABadHeaderFailsAtOpen) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty stream", ""},
      {"not gzip", "plain text, not compressed"},
      {"zlib format, not gzip", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)},
      {"header cut short", Gzip("data").substr(0, 6)},
  };
  for (const Case& tc : cases) {
    ChunkReader src(tc.bytes, 3);
    auto gz = GzipReader::Open(src);
    ASSERT_FALSE(gz) << tc.name;
    EXPECT_EQ(gz.error().Text().rfind("gzip: ", 0), 0u) << tc.name << ": " << gz.error().Text();
  }
}

// The trailer holds the checksum, then the length, 4 bytes each: size - 6 falls in the first, size
// - 2 in the second. Zeros after the trailer are taken for the next member's header and rejected.
TEST(GzipReader, DamagedDataIsAReadErrorNeverAShortResult) {
  const std::string plain = noise(200000, 2);
  const std::string good = Gzip(plain);
  auto flip = [&](size_t at) {
    std::string s = good;
    s[at] = char(s[at] ^ 0x55);
    return s;
  };
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"cut before the trailer", good.substr(0, good.size() - 8)},
      {"cut inside the trailer", good.substr(0, good.size() - 3)},
      {"checksum wrong", flip(good.size() - 6)},
      {"length wrong", flip(good.size() - 2)},
      {"deflate data damaged", flip(good.size() / 3)},
      {"trailing garbage", good + std::string("\0\0\0\0", 4)},
  };
  for (const Case& tc : cases) {
    ChunkReader src(tc.bytes, 4096);
    auto gz = GzipReader::Open(src);
    ASSERT_TRUE(gz) << tc.name << ": the header is intact";
    auto got = ReadToEnd(**gz);
    ASSERT_FALSE(got) << tc.name << " read " << got->size() << " bytes";
    EXPECT_EQ(got.error().Text().rfind("gzip: ", 0), 0u) << tc.name << ": " << got.error().Text();
    EXPECT_FALSE((*gz)->Read(std::string(16, '\0').data(), 16)) << tc.name << ": the error repeats";
  }
}

// Failing errs once its 500 bytes are used up; returning 0 there would mean the end of the source
// and give "unexpected end of stream" instead.
TEST(GzipReader, ASourceErrorIsPassedOn) {
  struct Failing : Reader {
    std::string head;
    Result<size_t> Read(char* buf, size_t n) override {
      if (head.empty()) return Fail(Error::New("read(payload): disk gone"));
      size_t k = std::min(n, head.size());
      head.copy(buf, k);
      head.erase(0, k);
      return k;
    }
  } src;
  src.head = Gzip(noise(100000, 3)).substr(0, 500);
  auto gz = GzipReader::Open(src);
  ASSERT_TRUE(gz);
  auto got = ReadToEnd(**gz);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "read(payload): disk gone");
}

// The second Close finds live already false and returns, so inflateEnd runs only once.
TEST(GzipReader, ReadingAfterCloseFails) {
  ChunkReader src(Gzip("abc"), 100);
  auto gz = GzipReader::Open(src);
  ASSERT_TRUE(gz);
  (*gz)->Close();
  (*gz)->Close();
  char c;
  EXPECT_FALSE((*gz)->Read(&c, 1));
  EXPECT_FALSE(src.closed) << "the source belongs to the caller";
}

}  // namespace
}  // namespace bl
