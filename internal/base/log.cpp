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
  l->path_ = path;
  l->rotateAbove_ = rotateAbove;
  RotateLog(path, rotateAbove);
  if (auto f = File::OpenAppend(path)) {
    l->file_ = std::move(*f);
    l->size_ = l->file_.Size().value_or(0);
  }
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
  writeLocked(LocalLogStamp() + "  " + tag_ + message + "\r\n");
}

void LogWriter::Write(std::string_view bytes) {
  std::lock_guard<std::mutex> g(mu_);
  if (!file_.IsOpen() || bytes.empty()) return;
  writeLocked(bytes);
}

void LogWriter::writeLocked(std::string_view bytes) {
  if (size_ > rotateAbove_) {
    // Past the limit: set aside before this write, as at opening. Closed first, since Windows
    // renames no file that is open without delete sharing; a rename that fails (a reader
    // holding the file) is tried again at the next write.
    file_.Close();
    (void)RenameRetry(path_, path_ + ".old", RetryPolicy{.attempts = 1});
    auto f = File::OpenAppend(path_);
    if (!f) return;  // the log is gone for good: later lines are dropped
    file_ = std::move(*f);
    size_ = file_.Size().value_or(0);
  }
  if (file_.WriteAll(bytes)) size_ += static_cast<int64_t>(bytes.size());  // one write: whole or not at all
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
