#include <windows.h>

#include "internal/base/abspath.h"
#include "internal/base/path.h"
#include "internal/base/utf16.h"

namespace bl {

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

}  // namespace bl
