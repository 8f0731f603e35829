#include <windows.h>

#include <vector>

#include "internal/base/abspath.h"
#include "internal/base/path.h"
#include "internal/base/utf16.h"

namespace bl {

namespace {

// The final path of an existing file or folder, without the "\\?\" prefix; nullopt when it
// cannot be opened or named.
std::optional<std::string> finalPath(const std::string& p) {
  HANDLE h = CreateFileW(Widen(p).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring out(MAX_PATH, L'\0');
  DWORD n = 0;
  for (;;) {
    n = GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0 || n < out.size()) break;
    out.resize(n);  // n is the size needed, terminator included
  }
  CloseHandle(h);
  if (n == 0) return std::nullopt;
  out.resize(n);
  std::string s = Narrow(out);
  if (s.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + s.substr(8);
  if (s.rfind("\\\\?\\", 0) == 0) return s.substr(4);
  return s;
}

bool hasDriveLetter(const std::string& p) { return p.size() >= 2 && p[1] == ':'; }

}  // namespace

std::optional<std::string> AbsolutePath(const std::string& p) {
  if (p.empty()) return std::nullopt;
  std::wstring w = Widen(p);
  std::wstring out(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetFullPathNameW(w.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
    if (n == 0) return std::nullopt;
    if (n < out.size()) {
      out.resize(n);
      break;
    }
    out.resize(n);  // n is the size needed, terminator included
  }
  // GetFullPathNameW keeps a trailing backslash ("C:\Till\" stays so): clean it, so both
  // spellings of a folder name the same thing.
  return Clean(Narrow(out));
}

std::optional<std::string> CanonicalPath(const std::string& p) {
  auto abs = AbsolutePath(p);
  if (!abs) return std::nullopt;
  std::string head = *abs;
  std::vector<std::string> missing;  // the trailing elements that do not exist, last first
  for (;;) {
    if (auto real = finalPath(head)) {
      // A mapped drive's final path is its share's: staff know the drive letter, and the
      // letter is as much the same folder.
      std::string out = hasDriveLetter(head) && !hasDriveLetter(*real) ? head : Clean(*real);
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) out = Join(out, *it);
      return out;
    }
    std::string up = Dir(head);
    if (up == head) return abs;
    missing.push_back(Base(head));
    head = up;
  }
}

}  // namespace bl
