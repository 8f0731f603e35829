#include <windows.h>

#include "internal/plat/env.h"
#include "internal/base/utf16.h"

namespace bl {

std::string EnvVar(const std::string& name) {
  std::wstring wname = Widen(name);
  std::wstring value(64, L'\0');
  for (;;) {
    DWORD n = GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) return "";
    if (n < value.size()) {
      value.resize(n);
      return Narrow(value);
    }
    value.assign(n, L'\0');  // too small: n is the size needed, terminator included
  }
}

}  // namespace bl
