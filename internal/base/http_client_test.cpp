// The loopback HTTP client against the in-test server: answers, bodies in both framings,
// and every way a server can fail to answer or break off.
#include <gtest/gtest.h>

#include <map>

#include "internal/base/http_client.h"
#include "tests/support/http_server.h"
#include "tests/support/tcp.h"

namespace bl {
namespace {

using namespace std::chrono_literals;
using testing::HttpServer;
using testing::Reply;

std::string bigBody(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7919) >> 3);
  return s;
}

struct Case {
  const char* name;
  Reply reply;
  bool answered;     // the client must see an answer (status), not "no answer"
  int status;        // when answered
  bool bodyWhole;    // the body must arrive complete and unchanged
};

TEST(HttpClient, AnswersBodiesAndFailures) {
  const std::string body = bigBody(300 * 1000);  // larger than any one read buffer
  const std::chrono::milliseconds limit = 1000ms;
  const Case cases[] = {
      {"content-length body", {.status = 200, .body = body}, true, 200, true},
      {"chunked body", {.status = 200, .body = body, .chunked = true}, true, 200, true},
      {"empty body", {.status = 200}, true, 200, true},
      {"not found", {.status = 404, .body = "missing"}, true, 404, true},
      {"server error", {.status = 500, .body = "{\"ok\":false}"}, true, 500, true},
      {"hang-up before answering", {.hangUp = true}, false, 0, false},
      {"answer later than the limit", {.body = "late", .delay = 2500ms}, false, 0, false},
      {"content-length body breaks off", {.status = 200, .body = body, .breakOff = true}, true, 200, false},
      {"body stalls past the limit", {.status = 200, .body = body, .stall = 2500ms}, true, 200, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpServer server([&](const std::string&) { return c.reply; });
    ASSERT_TRUE(server.ok());
    HttpClient client(limit);
    std::string got;
    auto a = client.Get(server.base() + "file.bin", [&](const char* d, size_t n) {
      got.append(d, n);
      return true;
    });
    ASSERT_EQ(a.has_value(), c.answered) << (a ? "answered " + std::to_string(a->status) : a.error().Text());
    if (!a) {
      EXPECT_NE(a.error().Text().find("GET " + server.base() + "file.bin: "), std::string::npos) << a.error().Text();
      continue;
    }
    EXPECT_EQ(a->status, c.status);
    EXPECT_EQ(!a->bodyErr.has_value(), c.bodyWhole) << (a->bodyErr ? a->bodyErr->Text() : "whole");
    if (c.bodyWhole) {
      EXPECT_TRUE(got == c.reply.body) << got.size() << " bytes of " << c.reply.body.size();
    }

    // The one-shot form folds a broken body into its error.
    auto once = HttpGet(server.base() + "file.bin", limit);
    EXPECT_EQ(once.has_value(), c.bodyWhole);
    if (once) {
      EXPECT_EQ(*once, c.status);
    }
  }
}

TEST(HttpClient, NoListenerIsNoAnswer) {
  const int port = testing::UnusedPort();
  ASSERT_GT(port, 0);
  HttpClient client(2000ms);
  auto a = client.Get("http://127.0.0.1:" + std::to_string(port) + "/api/health");
  ASSERT_FALSE(a.has_value());
  EXPECT_FALSE(HttpGet("http://127.0.0.1:" + std::to_string(port) + "/", 2000ms).has_value());
  // A limit of 0 still means a bounded attempt, never "wait for ever".
  EXPECT_FALSE(HttpClient(0ms).Get("http://127.0.0.1:" + std::to_string(port) + "/").has_value());
}

TEST(HttpClient, SinkCanAbort) {
  const std::string body = bigBody(200 * 1000);
  HttpServer server([&](const std::string&) { return Reply{.body = body, .chunked = true}; });
  ASSERT_TRUE(server.ok());
  HttpClient client(2000ms);
  size_t seen = 0;
  auto a = client.Get(server.base() + "x", [&](const char*, size_t n) {
    seen += n;
    return false;
  });
  ASSERT_TRUE(a.has_value()) << a.error().Text();
  ASSERT_TRUE(a->bodyErr.has_value());
  EXPECT_LT(seen, body.size());
  // The client is still usable afterwards.
  auto again = client.Get(server.base() + "y");
  ASSERT_TRUE(again.has_value()) << again.error().Text();
  EXPECT_FALSE(again->bodyErr.has_value());
}

// What the print bridge insists on (a Host naming 127.0.0.1 with its own port, no Origin or
// Sec-Fetch-Site), and what a plain loopback GET must never carry (cookies, credentials,
// compression), over one kept-alive connection for a series of requests.
TEST(HttpClient, SendsAPlainRequestAndReusesTheConnection) {
  HttpServer server([](const std::string& path) {
    Reply r{.body = "hello " + path, .contentType = "text/plain"};
    r.extraHeaders = {"Set-Cookie: session=1; Path=/", "Cache-Control: no-cache"};
    return r;
  });
  ASSERT_TRUE(server.ok());
  HttpClient client(2000ms);
  const char* paths[] = {"/index.html", "/css/app.css", "/js/app.js", "/api/health"};
  for (const char* p : paths) {
    std::string got;
    auto a = client.Get("http://127.0.0.1:" + std::to_string(server.port()) + p, [&](const char* d, size_t n) {
      got.append(d, n);
      return true;
    });
    ASSERT_TRUE(a.has_value()) << a.error().Text();
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(got, std::string("hello ") + p);
  }
  auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), std::size(paths));
  auto lower = [](std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  for (size_t i = 0; i < reqs.size(); ++i) {
    SCOPED_TRACE(reqs[i].head);
    EXPECT_EQ(reqs[i].path, paths[i]);
    EXPECT_EQ(reqs[i].head.rfind(std::string("GET ") + paths[i] + " HTTP/1.1\r\n", 0), 0u);
    std::string h = lower(reqs[i].head);
    EXPECT_NE(h.find("\r\nhost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"), std::string::npos);
    for (const char* banned : {"\r\norigin:", "\r\nsec-fetch-site:", "\r\ncookie:", "\r\nauthorization:",
                               "\r\naccept-encoding:"})
      EXPECT_EQ(h.find(banned), std::string::npos) << banned;
  }
  EXPECT_EQ(server.connections(), 1);
}

}  // namespace
}  // namespace bl
