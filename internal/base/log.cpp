#include "internal/base/log.h"

#include <cstdarg>
#include <cstdio>

#include "internal/base/atomic.h"
#include "internal/base/clock.h"
#include "internal/base/fsutil.h"

namespace bl {

void RotateLog(const std::string& path, int64_t above) {
  auto size = FileSize(path);
  if (!size || *size <= above) return;
  (void)RenameRetry(path, path + ".old", RetryPolicy{.attempts = 1});
}

std::unique_ptr<LogWriter> LogWriter::Open(const std::string& path, int64_t rotateAbove, std::string tag) {
  std::unique_ptr<LogWriter> l(new LogWriter());
  l->tag_ = std::move(tag);
  RotateLog(path, rotateAbove);
  if (auto f = File::OpenAppend(path)) l->file_ = std::move(*f);
  return l;
}

void LogWriter::Printf(const char* format, ...) {
  if (!HasFile()) return;  // no formatting work for a log that drops lines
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

void LogWriter::Line(const std::string& message) {
  std::lock_guard<std::mutex> g(mu_);
  if (!file_.IsOpen()) return;
  // The stamp is taken under the lock, so the stamps in the file never go backwards.
  std::string line = LocalLogStamp() + "  " + tag_ + message + "\r\n";
  (void)file_.WriteAll(line);  // one write: the line lands whole or not at all
}

void LogWriter::Close() {
  std::lock_guard<std::mutex> g(mu_);
  file_.Close();
}

bool LogWriter::HasFile() const {
  std::lock_guard<std::mutex> g(mu_);
  return file_.IsOpen();
}

const File* LogWriter::file() const {
  std::lock_guard<std::mutex> g(mu_);
  return file_.IsOpen() ? &file_ : nullptr;
}

}  // namespace bl
