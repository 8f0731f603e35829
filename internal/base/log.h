// The one log writer, shared by the installer's log (data/logs/install.log, core's
// install_log.h) and the supervisor's data/logs/bridge.log: one line per call,
// "YYYY-MM-DD hh:mm:ss", two blanks, the writer's tag (if any), the message, CR LF, written in
// a single write straight to the file (no buffering), so an abrupt end keeps every line so far.
// Output of others that goes into the same log (the print bridge's, relayed by the supervisor)
// is written through the same writer with Write. Thread-safe: a lock keeps lines whole and in
// call order. A log that cannot be opened drops every line; logging never fails.
//
// The size limit holds while the log is written, not only when it is opened: a write to a file
// already past the limit first sets it aside as "<path>.old" (replacing an older one) and
// begins a new file, so the file never passes the limit by more than one write, and the two
// together never hold much more than twice the limit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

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
  // message ("[supervisor] "). Every later write past rotateAbove sets the file aside again.
  static std::unique_ptr<LogWriter> Open(const std::string& path, int64_t rotateAbove, std::string tag = "");

  // One line from a printf format. Reports nothing; a write failure is ignored.
  void Printf(const char* format, ...) __attribute__((format(BL_PRINTF_FORMAT, 2, 3)));
  // Writes the message as it stands (no formatting).
  void Line(const std::string& message);
  // Writes `bytes` exactly as they are, without stamp or tag, in one write (a whole line, or
  // whole lines, of another writer's).
  void Write(std::string_view bytes);
  // Closes the file, if one is open; later lines are dropped.
  void Close();
  bool HasFile() const;
  // The open file; null when there is none. It changes when the log is set aside.
  const File* file() const;

 private:
  LogWriter() = default;
  // One write, then the limit: called with mu_ held.
  void writeLocked(std::string_view bytes);
  mutable std::mutex mu_;
  std::string tag_;
  std::string path_;
  int64_t rotateAbove_ = 0;
  int64_t size_ = 0;  // bytes in the file, as this writer knows it
  File file_;         // not open: lines are dropped
};

}  // namespace bl
