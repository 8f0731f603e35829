// The one log writer, shared by the installer's log (data/logs/install.log, core's
// install_log.h) and the supervisor's data/logs/bridge.log: one line per call,
// "YYYY-MM-DD hh:mm:ss", two blanks, the writer's tag (if any), the message, CR LF, written in
// a single write straight to the file (no buffering), so an abrupt end keeps every line so far
// and another writer of the same file (the print bridge, writing the supervisor's log through
// its standard output) never lands inside a line. Thread-safe: a lock keeps lines whole and in
// call order. A log that cannot be opened drops every line; logging never fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "internal/base/file.h"

// The format checking that matches our vsnprintf: MinGW's own GNU-compatible one there.
#ifdef __MINGW_PRINTF_FORMAT
#define BL_PRINTF_FORMAT __MINGW_PRINTF_FORMAT
#else
#define BL_PRINTF_FORMAT printf
#endif

namespace bl {

// Sets `path` aside as "<path>.old" (replacing an older one) when it is larger than `above`
// bytes. One attempt: a log held open elsewhere is simply appended to this time. Failures are
// ignored.
void RotateLog(const std::string& path, int64_t above);

class LogWriter {
 public:
  // RotateLog(path, rotateAbove), then opens the file for appending (0644). Never fails. The
  // folder must exist already: the writer does not create it. `tag` stands in front of every
  // message ("[supervisor] ").
  static std::unique_ptr<LogWriter> Open(const std::string& path, int64_t rotateAbove, std::string tag = "");

  // One line from a printf format. Reports nothing; a write failure is ignored.
  void Printf(const char* format, ...) __attribute__((format(BL_PRINTF_FORMAT, 2, 3)));
  // Writes the message as it stands (no formatting).
  void Line(const std::string& message);
  // Closes the file, if one is open; later lines are dropped.
  void Close();
  bool HasFile() const;
  // The open file, for a child process that writes into the same log as its standard output
  // and error; null when there is none.
  const File* file() const;

 private:
  LogWriter() = default;
  mutable std::mutex mu_;
  std::string tag_;
  File file_;  // not open: lines are dropped
};

}  // namespace bl
