// A minimal HTTP GET for loopback addresses: no proxy, no cookies, no authentication, no
// redirects, no compression, a time limit per request, the body streamed to a sink (WinHTTP
// on Windows, libcurl elsewhere).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "internal/base/result.h"

namespace bl {

// Receives body bytes as they arrive; returning false aborts the transfer.
using BodySink = std::function<bool(const char* data, size_t n)>;

// What an answered request gave: the status code, and whether the body then arrived whole.
struct HttpAnswer {
  int status = 0;
  // Set when the body broke off, ran past the time limit, or the sink aborted it. One gap:
  // WinHTTP reports the end of a chunked body when the server closes the connection in the
  // middle of it, so there such a body looks complete but short; callers that must know
  // check what they received (the health check compares digests).
  std::optional<Error> bodyErr;
};

// One client for a series of requests: it keeps loopback connections open between them, so
// a check of many files costs one connection, not one per file. Not for use by two threads
// at once.
class HttpClient {
 public:
  // `limit` bounds each request as a whole: connecting, sending, waiting for the answer and
  // receiving the entire body. A limit of 0 or less is treated as 1 ms (never "no limit").
  explicit HttpClient(std::chrono::milliseconds limit);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GETs `url` (http://127.0.0.1:port/path). An error means there was no answer: refused,
  // timed out before the status line, or broken before the headers were complete. Once the
  // headers are in, the answer is returned, with bodyErr telling how the body went.
  Result<HttpAnswer> Get(const std::string& url, const BodySink& sink = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// GETs `url` (http://127.0.0.1:port/path) once with a fresh client. Returns the status code
// of an answer, or an error when there was no answer (refused, timed out, broken). A sink that
// aborts, or a body that breaks off, gives an error too.
Result<int> HttpGet(const std::string& url, std::chrono::milliseconds limit, const BodySink& sink = {});

}  // namespace bl
