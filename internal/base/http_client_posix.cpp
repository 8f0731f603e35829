// HttpClient over one libcurl easy handle; reusing the handle keeps the loopback connection
// alive between requests.
#include <curl/curl.h>

#include <algorithm>

#include "internal/base/http_client.h"

namespace bl {

struct HttpClient::Impl {
  CURL* curl = nullptr;
  long limitMs = 1;

  // Per request.
  const BodySink* sink = nullptr;
  bool headersDone = false;
  bool sinkAborted = false;

  ~Impl() {
    if (curl) curl_easy_cleanup(curl);
  }

  static size_t onBody(char* data, size_t size, size_t n, void* self) {
    auto* impl = static_cast<Impl*>(self);
    size_t bytes = size * n;
    if (*impl->sink && !(*impl->sink)(data, bytes)) {
      impl->sinkAborted = true;
      return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
  }

  // Called once per header line; the empty line ends the headers of the final answer.
  static size_t onHeader(char* data, size_t size, size_t n, void* self) {
    auto* impl = static_cast<Impl*>(self);
    size_t bytes = size * n;
    if (bytes == 2 && data[0] == '\r' && data[1] == '\n') impl->headersDone = true;
    return bytes;
  }
};

HttpClient::HttpClient(std::chrono::milliseconds limit) : impl_(std::make_unique<Impl>()) {
  // Thread-safe in the libcurl we build against; done once for the whole program.
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  impl_->limitMs = static_cast<long>(std::max<std::chrono::milliseconds::rep>(limit.count(), 1));
  if (init != CURLE_OK) return;
  CURL* c = curl_easy_init();
  if (!c) return;
  impl_->curl = c;
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // time-outs must not raise SIGALRM in our threads
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");  // never route loopback through a proxy
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Brightledge-EPOS");
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, impl_->limitMs);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Impl::onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, impl_.get());
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, impl_.get());
}

HttpClient::~HttpClient() = default;

Result<HttpAnswer> HttpClient::Get(const std::string& url, const BodySink& sink) {
  const std::string what = "GET " + url;
  if (!impl_->curl) return Fail(Error::New(what + ": the HTTP client could not be set up"));
  impl_->sink = &sink;
  impl_->headersDone = false;
  impl_->sinkAborted = false;
  curl_easy_setopt(impl_->curl, CURLOPT_URL, url.c_str());
  CURLcode rc = curl_easy_perform(impl_->curl);
  impl_->sink = nullptr;

  if (!impl_->headersDone) {
    const char* reason = rc == CURLE_OK ? "no answer" : curl_easy_strerror(rc);
    return Fail(Error::New(what + ": " + reason));
  }
  HttpAnswer answer;
  long status = 0;
  curl_easy_getinfo(impl_->curl, CURLINFO_RESPONSE_CODE, &status);
  answer.status = static_cast<int>(status);
  if (impl_->sinkAborted)
    answer.bodyErr = Error::New(what + ": the transfer was aborted");
  else if (rc != CURLE_OK)
    answer.bodyErr = Error::New(what + ": " + curl_easy_strerror(rc));
  return answer;
}

}  // namespace bl
