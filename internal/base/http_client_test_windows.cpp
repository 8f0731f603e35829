// WinHTTP-only behaviour of the loopback HTTP client.
#include <gtest/gtest.h>

#include "internal/base/http_client.h"
#include "tests/support/http_server.h"

namespace bl {
namespace {

using namespace std::chrono_literals;
using testing::HttpServer;
using testing::Reply;

// WinHTTP cannot report a chunked body cut short; what arrives is a strict prefix, which is
// why the health check judges files by their digests and never by the transfer's outcome.
TEST(HttpClientWindows, ChunkedBodyThatBreaksOffArrivesShort) {
  const std::string body(50000, 'x');
  HttpServer server([&](const std::string&) { return Reply{.body = body, .chunked = true, .breakOff = true}; });
  ASSERT_TRUE(server.ok());
  HttpClient client(2000ms);
  std::string got;
  auto a = client.Get(server.base() + "js/app.js", [&](const char* d, size_t n) {
    got.append(d, n);
    return true;
  });
  ASSERT_TRUE(a.has_value()) << a.error().Text();
  EXPECT_EQ(a->status, 200);
  EXPECT_LT(got.size(), body.size());
}

}  // namespace
}  // namespace bl
