/*
 * Serves canned replies over loopback, with one thread accepting connections and another for each
 * connection accepted. A connection thread gathers bytes up to the blank line, records the
 * request, calls the handler and writes its reply, then waits for the next request on the same
 * socket. Waits are cut into short turns so that the threads notice the stop flag, which the
 * destructor sets before joining them. The mutex guards the request and thread lists but is not
 * held around the handler, so a handler that shares state must do its own locking.
 */
#include "tests/support/http_server.h"

#include <algorithm>
#include <cstdio>

namespace bl::testing {

namespace {

constexpr int kTurnMs = 20;  // how often the threads look at the stop flag

const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

std::string chunk(std::string_view piece) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
  return std::string(size) + std::string(piece) + "\r\n";
}

}  // namespace

HttpServer::HttpServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = ListenLoopback(0, &port_);
  if (listener_ != kNoSocket) acceptor_ = std::thread([this] { acceptLoop(); });
}

HttpServer::~HttpServer() {
  stop_ = true;
  // The acceptor ends first, so threads_ can no longer grow. The joins then run outside the lock,
  // because serve() takes mu_ to record a request.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mu_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
  CloseSocket(listener_);
}

std::vector<HttpServer::Request> HttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

int HttpServer::count(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mu_);
  int n = 0;
  for (const auto& r : requests_) n += r.path == path;
  return n;
}

void HttpServer::acceptLoop() {
  while (!stop_) {
    if (!WaitReadable(listener_, kTurnMs)) continue;
    Socket s = Accept(listener_);
    if (s == kNoSocket) continue;
    ++connections_;
    std::lock_guard<std::mutex> lock(mu_);
    threads_.emplace_back([this, s] { serve(s); });
  }
}

bool HttpServer::pause(std::chrono::milliseconds d) {
  auto end = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < end) {
    if (stop_) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(kTurnMs, d.count())));
  }
  return !stop_;
}

void HttpServer::serve(Socket s) {
  std::string in;
  char buf[4096];
  while (!stop_) {
    size_t end = in.find("\r\n\r\n");
    if (end == std::string::npos) {
      if (!WaitReadable(s, kTurnMs)) continue;
      long n = Receive(s, buf, sizeof buf);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
      continue;
    }
    // GET requests only: no body follows the head.
    std::string head = in.substr(0, end + 4);
    // Bytes past the blank line stay in the buffer as the start of the next request.
    in.erase(0, end + 4);
    size_t sp1 = head.find(' ');
    size_t sp2 = head.find(' ', sp1 + 1);
    std::string path = sp1 == std::string::npos || sp2 == std::string::npos ? "" : head.substr(sp1 + 1, sp2 - sp1 - 1);
    {
      // Recorded before the reply goes out, so a client holding its answer already finds the
      // request counted.
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back({path, head});
    }
    if (!answer(s, handler_(path))) break;
  }
  CloseSocket(s);
}

bool HttpServer::answer(Socket s, const Reply& r) {
  if (r.hangUp) return false;
  if (!pause(r.delay)) return false;
  std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reasonPhrase(r.status) + "\r\n";
  head += "Content-Type: " + r.contentType + "\r\n";
  head += r.chunked ? std::string("Transfer-Encoding: chunked\r\n")
                    : "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  for (const auto& h : r.extraHeaders) head += h + "\r\n";
  head += "Connection: keep-alive\r\n\r\n";
  if (!SendAll(s, head)) return false;

  std::string_view body(r.body);
  // A body of 5 bytes splits into 2 and 3.
  std::string_view first = body.substr(0, body.size() / 2), second = body.substr(body.size() / 2);
  auto send = [&](std::string_view part) {
    if (!r.chunked) return SendAll(s, part);
    for (size_t at = 0; at < part.size(); at += 1000)
      if (!SendAll(s, chunk(part.substr(at, 1000)))) return false;
    return true;
  };
  if (!send(first)) return false;
  // A body that is not empty then falls short of its Content-Length, or lacks the final chunk.
  if (r.breakOff) return false;
  if (!pause(r.stall)) return false;
  if (!send(second)) return false;
  if (r.chunked && !SendAll(s, "0\r\n\r\n")) return false;
  return true;
}

}  // namespace bl::testing
