// The file primitives' system layer on Windows.
#include <windows.h>
#undef CopyFile  // ours, declared in fsutil.h

#include "internal/base/fsutil.h"
#include "internal/base/utf16.h"

namespace bl {

namespace {

Error osError(const char* op, const std::string& path) { return Error::Last(std::string(op) + "(" + path + ")"); }

bool setAttributes(const std::wstring& w, DWORD attrs) {
  return SetFileAttributesW(w.c_str(), attrs ? attrs : FILE_ATTRIBUTE_NORMAL) != 0;
}

}  // namespace

Result<void> MakeFolder(const std::string& path) {
  if (!CreateDirectoryW(Widen(path).c_str(), nullptr)) return Fail(osError("mkdir", path));
  return Ok();
}

bool Exists(const std::string& path) { return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

Result<void> FileStatus(const std::string& path) {
  if (GetFileAttributesW(Widen(path).c_str()) == INVALID_FILE_ATTRIBUTES) return Fail(osError("stat", path));
  return Ok();
}

Result<Clock::time_point> ModTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &d)) return Fail(osError("stat", path));
  // 100 ns steps since 1601-01-01, which lies 11,644,473,600 s before the Unix epoch.
  uint64_t ticks = (uint64_t(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime;
  auto since = std::chrono::nanoseconds(int64_t(ticks) * 100) - std::chrono::seconds(11644473600LL);
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(since));
}

bool IsDir(const std::string& path) {
  DWORD attrs = GetFileAttributesW(Widen(path).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

Result<void> RemoveFile(const std::string& path) {
  std::wstring w = Widen(path);
  DWORD attrs = GetFileAttributesW(w.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return Fail(osError("remove", path));
  // A folder, or a link or junction to one, goes with RemoveDirectoryW (never into it).
  const bool dir = attrs & FILE_ATTRIBUTE_DIRECTORY;
  auto removeOnce = [&] { return dir ? RemoveDirectoryW(w.c_str()) != 0 : DeleteFileW(w.c_str()) != 0; };
  if (removeOnce()) return Ok();
  DWORD code = GetLastError();
  if (code == ERROR_ACCESS_DENIED && (attrs & FILE_ATTRIBUTE_READONLY) &&
      setAttributes(w, attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
    // Windows refuses to delete a read-only file; the attribute is no reason to keep it.
    if (removeOnce()) return Ok();
    code = GetLastError();
    setAttributes(w, attrs);  // still there (held open, say): leave it as it was
  }
  SetLastError(code);
  return Fail(osError("remove", path));
}

Result<int64_t> FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return Fail(osError("stat", path));
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

Result<void> SetWritable(const std::string& path, bool writable) {
  std::wstring w = Widen(path);
  DWORD attrs = GetFileAttributesW(w.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return Fail(osError("stat", path));
  DWORD want = writable ? (attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) : (attrs | FILE_ATTRIBUTE_READONLY);
  if (want != attrs && !setAttributes(w, want)) return Fail(osError("chmod", path));
  return Ok();
}

}  // namespace bl
