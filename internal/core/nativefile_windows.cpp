#include <windows.h>

#include "internal/core/nativefile.h"
#include "internal/core/wstr.h"

namespace bl {

namespace {

// INVALID_HANDLE_VALUE as a number.
constexpr intptr_t kClosed = -1;

HANDLE handle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

Error osError(const char* op, const std::string& path) { return Error::Last(std::string(op) + "(" + path + ")"); }

// Every share mode: our scans and copies must never stand in the way of another program
// (or of a removal running at the same time).
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ReadFile and WriteFile take 32-bit counts.
constexpr size_t kMaxChunk = 1u << 30;

}  // namespace

Result<std::unique_ptr<NativeFile>> NativeFile::OpenRead(const std::string& path) {
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(osError("open", path));
  return std::unique_ptr<NativeFile>(new NativeFile(reinterpret_cast<intptr_t>(h), path));
}

Result<std::unique_ptr<NativeFile>> NativeFile::Create(const std::string& path, int perms) {
  DWORD attrs = (perms & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS, attrs, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(osError("open", path));
  return std::unique_ptr<NativeFile>(new NativeFile(reinterpret_cast<intptr_t>(h), path));
}

NativeFile::~NativeFile() { Close(); }

Result<size_t> NativeFile::Read(char* buf, size_t n) {
  DWORD got = 0;
  if (!ReadFile(handle(h_), buf, static_cast<DWORD>(n < kMaxChunk ? n : kMaxChunk), &got, nullptr)) {
    // A pipe whose writer has gone is a plain end of stream.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return Fail(osError("read", path_));
  }
  return static_cast<size_t>(got);
}

Result<void> NativeFile::WriteAll(const char* data, size_t n) {
  while (n > 0) {
    DWORD put = 0;
    if (!WriteFile(handle(h_), data, static_cast<DWORD>(n < kMaxChunk ? n : kMaxChunk), &put, nullptr))
      return Fail(osError("write", path_));
    data += put;
    n -= put;
  }
  return Ok();
}

Result<void> NativeFile::Sync() {
  if (!FlushFileBuffers(handle(h_))) return Fail(osError("sync", path_));
  return Ok();
}

Result<int> NativeFile::Perms() {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle(h_), &info)) return Fail(osError("stat", path_));
  return (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
}

Result<int64_t> NativeFile::Size() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle(h_), &size)) return Fail(osError("stat", path_));
  return static_cast<int64_t>(size.QuadPart);
}

Result<void> NativeFile::CloseChecked() {
  if (h_ == kClosed) return Ok();
  HANDLE h = handle(h_);
  h_ = kClosed;
  if (!CloseHandle(h)) return Fail(osError("close", path_));
  return Ok();
}

}  // namespace bl
