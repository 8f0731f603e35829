// libcurl-only behaviour of the loopback HTTP client.
#include <gtest/gtest.h>

#include <cstdlib>

#include "internal/base/http_client.h"
#include "tests/support/http_server.h"

namespace bl {
namespace {

using namespace std::chrono_literals;
using testing::HttpServer;
using testing::Reply;

// A chunked body ends with a zero-size chunk, and libcurl reports an error when the connection
// closes before it. The headers were complete by then, so Get still returns the 200, with bodyErr
// set.
TEST(HttpClientPosix, ChunkedBodyThatBreaksOffIsAnError) {
  HttpServer server([](const std::string&) { return Reply{.body = std::string(50000, 'x'), .chunked = true, .breakOff = true}; });
  ASSERT_TRUE(server.ok());
  HttpClient client(2000ms);
  auto a = client.Get(server.base() + "js/app.js");
  ASSERT_TRUE(a.has_value()) << a.error().Text();
  EXPECT_EQ(a->status, 200);
  EXPECT_TRUE(a->bodyErr.has_value());
}

// A proxy named in the environment (as a venue's IT may set one) must never see loopback
// requests.
TEST(HttpClientPosix, IgnoresProxyVariables) {
  // Answers 502, so a request that strayed to the proxy would show in the status as well as in its
  // request list.
  HttpServer proxy([](const std::string&) { return Reply{.status = 502}; });
  HttpServer bridge([](const std::string&) { return Reply{.body = "direct"}; });
  ASSERT_TRUE(proxy.ok() && bridge.ok());
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) setenv(name, proxyUrl.c_str(), 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  HttpClient client(2000ms);
  std::string got;
  auto a = client.Get(bridge.base() + "index.html", [&](const char* d, size_t n) {
    got.append(d, n);
    return true;
  });
  // Cleared before the assertions, since a failing ASSERT leaves the test at once and later tests
  // would inherit the proxy.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
  ASSERT_TRUE(a.has_value()) << a.error().Text();
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(got, "direct");
  EXPECT_TRUE(proxy.requests().empty());
}

}  // namespace
}  // namespace bl
