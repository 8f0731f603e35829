// A file as a stream, for the file primitives that stream: copying and hashing. It owns one
// handle of osfile.h (the system's own calls, CreateFileW on Windows, open(2) elsewhere) and
// closes it when it goes away. Errors keep the operating system's code and read
// "op(path): reason".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "internal/base/result.h"
#include "internal/base/stream.h"
#include "internal/base/osfile.h"

namespace bl {

class NativeFile final : public ReadCloser {
 public:
  // Opens an existing file for reading. Other programs may go on reading, writing or
  // deleting it meanwhile (on Windows: every share mode), so a scan never blocks them.
  static Result<std::unique_ptr<NativeFile>> OpenRead(const std::string& path);
  // Creates `path`, or truncates it when it exists, for writing. `perms` are Unix-style bits
  // for a new file (the umask applies); on Windows only owner-write counts: without it the
  // file is created read-only. An existing read-only file cannot be opened this way. Every
  // share mode, as for reading: a copy never stands in the way of a removal.
  static Result<std::unique_ptr<NativeFile>> Create(const std::string& path, int perms);

  ~NativeFile() override;
  NativeFile(const NativeFile&) = delete;
  NativeFile& operator=(const NativeFile&) = delete;

  Result<size_t> Read(char* buf, size_t n) override;
  // Writes all n bytes (short writes are continued).
  Result<void> WriteAll(const char* data, size_t n);
  // Flushes the file's data to the disk (FlushFileBuffers / fsync).
  Result<void> Sync();
  // The open file's Unix-style permission bits (0777 mask). Windows has only the read-only
  // attribute: 0444 when it is set, else 0666.
  Result<int> Perms();
  // The open file's size in bytes.
  Result<int64_t> Size();
  // Closes the handle and reports what the system said (for a written file a close can
  // fail). Later calls do nothing and succeed.
  Result<void> CloseChecked();
  void Close() override { (void)CloseChecked(); }

  const std::string& path() const { return path_; }

 private:
  NativeFile(osfile::Handle handle, std::string path) : h_(handle), path_(std::move(path)) {}
  osfile::Handle h_;
  std::string path_;
};

}  // namespace bl
