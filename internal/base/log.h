// The installer's log, data/logs/install.log: one line per call, "YYYY-MM-DD hh:mm:ss",
// two blanks, the message, CR LF, written in a single write straight to the file (no
// buffering), so an abrupt end keeps every line so far. Thread-safe: a lock keeps lines whole
// and in call order. A log that cannot be opened drops every line; logging never fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

// The format checking that matches our vsnprintf: MinGW's own GNU-compatible one there.
#ifdef __MINGW_PRINTF_FORMAT
#define BL_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define BL_PRINTF_FORMAT printf
#endif

namespace bl {

// Above this size an existing log is set aside when a run opens it.
inline constexpr int64_t kLogRotateAbove = 1000000;

class Logger {
 public:
  // Sets the file aside as "<path>.old" when it is larger than 1,000,000 bytes (replacing an
  // older one; failure ignored), then opens it for appending (0644). Never fails. The folder
  // must exist already: the writer does not create it.
  static std::unique_ptr<Logger> newLogger(const std::string& path);
  ~Logger();

  // One line from a printf format. Reports nothing; a write failure is ignored.
  void Printf(const char* format, ...) __attribute__((format(BL_PRINTF_FORMAT, 2, 3)));
  // Writes the message as it stands (no formatting).
  void Line(const std::string& message);
  // Closes the file, if one is open; later lines are dropped.
  void Close();
  bool HasFile() const;

 private:
  Logger() = default;
  mutable std::mutex mu_;
  std::string path_;
  intptr_t file_ = -1;  // a native handle (osfile.h); -1: lines are dropped
};

}  // namespace bl
