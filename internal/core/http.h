// A minimal HTTP GET for loopback addresses: no proxy, no cookies, no authentication, a time
// limit per request, the body streamed to a sink (WinHTTP on Windows, libcurl elsewhere).
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "internal/core/error.h"

namespace bl {

// Receives body bytes as they arrive; returning false aborts the transfer.
using BodySink = std::function<bool(const char* data, size_t n)>;

// GETs `url` (http://127.0.0.1:port/path). Returns the status code of an answer, or an error
// when there was no answer (refused, timed out, broken). A sink that aborts, or a body that
// breaks off, gives an error too.
Result<int> HttpGet(const std::string& url, std::chrono::milliseconds limit, const BodySink& sink = {});

}  // namespace bl
