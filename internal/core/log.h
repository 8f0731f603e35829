// The installer's log, data/logs/install.log: one line per call, "YYYY-MM-DD hh:mm:ss",
// two blanks, the message, CR LF, written in a single write straight to the file (no
// buffering), so an abrupt end keeps every line so far. Thread-safe: a lock keeps lines whole
// and in call order. A log that cannot be opened drops every line; logging never fails.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace bl {

class Logger {
 public:
  // Sets the file aside as "<path>.old" when it is larger than 1,000,000 bytes (replacing an
  // older one; failure ignored), then opens it for appending (0644). Never fails.
  static std::unique_ptr<Logger> newLogger(const std::string& path);
  ~Logger();

  void Printf(const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
  // Writes the message as it stands (no formatting).
  void Line(const std::string& message);
  void Close();
  bool HasFile() const;

 private:
  Logger() = default;
  mutable std::mutex mu_;
  std::FILE* file_ = nullptr;
};

}  // namespace bl
