// A small HTTP/1.1 server for tests: 127.0.0.1 on a free port, canned answers from a
// handler, connections kept alive as Node.js keeps them, and ways to misbehave (no answer,
// a late answer, a body that breaks off or stalls). It runs on its own threads, so the same
// test program can be both client and server, natively and under Wine.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tcp.h"

namespace bl::testing {

struct Reply {
  int status = 200;
  std::string body;
  std::string contentType = "application/octet-stream";
  bool chunked = false;  // Transfer-Encoding: chunked, in pieces of 1000 bytes
  // Misbehaviour.
  bool hangUp = false;                      // close the connection without answering
  std::chrono::milliseconds delay{0};       // silence before the answer
  bool breakOff = false;                    // send half the body, then close the connection
  std::chrono::milliseconds stall{0};       // silence after half the body
  std::vector<std::string> extraHeaders;    // whole header lines, without CR LF
};

class HttpServer {
 public:
  using Handler = std::function<Reply(const std::string& path)>;
  struct Request {
    std::string path;
    std::string head;  // the request line and headers as received
  };

  // Starts listening at once; ok() tells whether it could.
  explicit HttpServer(Handler handler);
  ~HttpServer();  // stops every thread and closes every socket
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  bool ok() const { return listener_ != kNoSocket; }
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  std::vector<Request> requests() const;
  int count(const std::string& path) const;  // requests for this path
  int connections() const { return connections_.load(); }

 private:
  void acceptLoop();
  void serve(Socket s);
  bool pause(std::chrono::milliseconds d);  // false when stopping
  bool answer(Socket s, const Reply& r);    // false: close the connection

  Handler handler_;
  Socket listener_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mu_;
  std::vector<Request> requests_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace bl::testing
