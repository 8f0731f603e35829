#include "internal/base/log.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "internal/base/atomic.h"
#include "internal/base/osfile.h"
#include "internal/base/path.h"
#include "internal/base/clock.h"

namespace bl {

std::unique_ptr<Logger> Logger::newLogger(const std::string& path) {
  std::unique_ptr<Logger> l(new Logger());
  l->path_ = path;
  std::error_code ec;
  auto size = std::filesystem::file_size(ToPath(path), ec);
  if (!ec && size > uint64_t(kLogRotateAbove)) {
    // One attempt: a log held open elsewhere is simply appended to this time.
    (void)RenameRetry(path, path + ".old", RetryPolicy{.attempts = 1});
  }
  if (auto h = osfile::OpenAppend(path)) l->file_ = *h;
  return l;
}

Logger::~Logger() { Close(); }

void Logger::Printf(const char* format, ...) {
  {
    std::lock_guard<std::mutex> g(mu_);
    if (file_ == osfile::kNoHandle) return;  // no formatting work for a log that drops lines
  }
  va_list ap;
  va_start(ap, format);
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string message;
  if (n > 0) {
    message.resize(size_t(n) + 1);
    std::vsnprintf(message.data(), message.size(), format, ap);
    message.resize(size_t(n));
  }
  va_end(ap);
  Line(message);
}

void Logger::Line(const std::string& message) {
  std::lock_guard<std::mutex> g(mu_);
  if (file_ == osfile::kNoHandle) return;
  // The stamp is taken under the lock, so the stamps in the file never go backwards.
  std::string line = LocalLogStamp() + "  " + message + "\r\n";
  (void)osfile::WriteAll(file_, line, path_);  // one write: the line lands whole or not at all
}

void Logger::Close() {
  std::lock_guard<std::mutex> g(mu_);
  if (file_ == osfile::kNoHandle) return;
  (void)osfile::Close(file_, path_);
  file_ = osfile::kNoHandle;
}

bool Logger::HasFile() const {
  std::lock_guard<std::mutex> g(mu_);
  return file_ != osfile::kNoHandle;
}

}  // namespace bl
