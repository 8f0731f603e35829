// HttpClient over one WinHTTP session (synchronous mode); the session pools the loopback
// connection between requests.
//
// WinHTTP's time-outs bound each operation, not the request as a whole, so the remaining
// time is set afresh before every blocking step and checked after it.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/http_client.h"

namespace bl {

namespace {


std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// WinHTTP's own codes (12000 and up) have their texts in winhttp.dll, not in the system.
std::string reason(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT: return "the request timed out";
    case ERROR_WINHTTP_CANNOT_CONNECT: return "could not connect";
    case ERROR_WINHTTP_CONNECTION_ERROR: return "the connection was reset";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "the answer was not valid HTTP";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME: return "not an http address";
    case ERROR_WINHTTP_INVALID_URL: return "not a valid address";
    default: break;
  }
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_HMODULE |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n && buf) {
    int len = WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<size_t>(len));
    WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), text.data(), len, nullptr, nullptr);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) text.pop_back();
  }
  if (buf) LocalFree(buf);
  return text.empty() ? "WinHTTP error " + std::to_string(code) : text;
}

struct Handle {
  HINTERNET h = nullptr;
  Handle() = default;
  explicit Handle(HINTERNET x) : h(x) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h) WinHttpCloseHandle(h);
  }
};

}  // namespace

struct HttpClient::Impl {
  Handle session;
  std::chrono::milliseconds limit{1};
};

HttpClient::HttpClient(std::chrono::milliseconds limit) : impl_(std::make_unique<Impl>()) {
  impl_->limit = std::max(limit, std::chrono::milliseconds(1));
  impl_->session.h = WinHttpOpen(L"Brightledge-EPOS", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0);
}

HttpClient::~HttpClient() = default;

Result<HttpAnswer> HttpClient::Get(const std::string& url, const BodySink& sink) {
  const std::string what = "GET " + url;
  auto fail = [&](DWORD code) { return Fail(Error::New(what + ": " + reason(code))); };
  if (!impl_->session.h) return Fail(Error::New(what + ": the HTTP client could not be set up"));

  const auto deadline = Steady::now() + impl_->limit;
  // What is left of the limit, in the form WinHTTP takes (0 would mean "wait for ever").
  auto remaining = [&]() -> int {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 1, 0x7fffffff));
  };
  auto expired = [&] { return Steady::now() >= deadline; };

  std::wstring wurl = widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wurl.c_str(), static_cast<DWORD>(wurl.size()), 0, &parts)) return fail(GetLastError());
  if (parts.nScheme != INTERNET_SCHEME_HTTP) return fail(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
  std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  Handle conn(WinHttpConnect(impl_->session.h, host.c_str(), parts.nPort, 0));
  if (!conn.h) return fail(GetLastError());
  Handle req(WinHttpOpenRequest(conn.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
  if (!req.h) return fail(GetLastError());

  DWORD off = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_AUTHENTICATION;
  WinHttpSetOption(req.h, WINHTTP_OPTION_DISABLE_FEATURE, &off, sizeof off);
  DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
  WinHttpSetOption(req.h, WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof logon);

  // Sending a GET takes no time worth counting, so the wait for the answer gets the whole
  // limit; it must be set before sending, which is when the connection takes it over.
  int t = remaining();
  if (!WinHttpSetTimeouts(req.h, t, t, t, t)) return fail(GetLastError());
  DWORD wait = static_cast<DWORD>(t);
  WinHttpSetOption(req.h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &wait, sizeof wait);
  if (!WinHttpSendRequest(req.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return fail(GetLastError());
  if (!WinHttpReceiveResponse(req.h, nullptr)) return fail(GetLastError());

  HttpAnswer answer;
  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(req.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX))
    return fail(GetLastError());
  answer.status = static_cast<int>(status);

  // A body shorter than its announced length must count as broken off: WinHTTP may just
  // report the end of the data when the server closes early.
  long long announced = -1;
  wchar_t lenText[32];
  DWORD lenSize = sizeof lenText;
  if (WinHttpQueryHeaders(req.h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, lenText, &lenSize,
                          WINHTTP_NO_HEADER_INDEX))
    announced = _wtoi64(lenText);

  std::vector<char> buf(64 * 1024);
  long long total = 0;
  for (;;) {
    if (expired()) {
      answer.bodyErr = Error::New(what + ": " + reason(ERROR_WINHTTP_TIMEOUT));
      break;
    }
    DWORD left = static_cast<DWORD>(remaining());
    WinHttpSetOption(req.h, WINHTTP_OPTION_RECEIVE_TIMEOUT, &left, sizeof left);
    DWORD got = 0;
    if (!WinHttpReadData(req.h, buf.data(), static_cast<DWORD>(buf.size()), &got)) {
      answer.bodyErr = Error::New(what + ": " + reason(GetLastError()));
      break;
    }
    if (got == 0) {
      if (announced >= 0 && total != announced)
        answer.bodyErr = Error::New(what + ": the body broke off after " + std::to_string(total) + " of " +
                                    std::to_string(announced) + " bytes");
      break;
    }
    total += got;
    if (sink && !sink(buf.data(), got)) {
      answer.bodyErr = Error::New(what + ": the transfer was aborted");
      break;
    }
  }
  return answer;
}

}  // namespace bl
