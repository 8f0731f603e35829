// Folders on Windows. Reparse points (symbolic links, junctions) count as "other" entries: a
// walk or removal never goes through them.
#include <windows.h>

#include <memory>

#include "internal/base/fsutil.h"
#include "internal/base/utf16.h"
#include "internal/base/walk.h"

namespace bl {

namespace {

Error osError(const char* op, const std::string& path) { return Error::Last(std::string(op) + "(" + path + ")"); }

EntryKind kindOf(DWORD attrs) {
  if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Other;
  if (attrs & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
  return EntryKind::File;
}

bool notFound(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME;
}

struct CloseFind {
  using pointer = HANDLE;
  void operator()(HANDLE h) const { FindClose(h); }
};

}  // namespace

Result<EntryKind> KindOf(const std::string& path) {
  DWORD attrs = GetFileAttributesW(Widen(path).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    if (notFound(GetLastError())) return EntryKind::Missing;
    return Fail(osError("stat", path));
  }
  return kindOf(attrs);
}

Result<std::vector<DirEntry>> ReadDir(const std::string& path) {
  std::wstring pattern = Widen(path);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW fd;
  HANDLE first = FindFirstFileW(pattern.c_str(), &fd);
  std::vector<DirEntry> out;
  if (first == INVALID_HANDLE_VALUE) {
    // "No file matched" is what an empty drive root answers; anything else is an error.
    if (GetLastError() == ERROR_FILE_NOT_FOUND && IsDir(path)) return out;
    return Fail(osError("open", path));
  }
  std::unique_ptr<void, CloseFind> h(first);
  do {
    std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    out.push_back({Narrow(name), kindOf(fd.dwFileAttributes)});
  } while (FindNextFileW(h.get(), &fd));
  if (GetLastError() != ERROR_NO_MORE_FILES) return Fail(osError("readdir", path));
  return out;
}

}  // namespace bl
