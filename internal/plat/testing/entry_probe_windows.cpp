/*
 * Turns the uninstall key's values into text, and deletes that key when an EntryScope starts and
 * again when it ends.
 */
#include <windows.h>

#include "internal/base/utf16.h"
#include "internal/plat/testing/entry_probe.h"
#include "internal/plat/uninstall_entry.h"

namespace bl::testing {

std::optional<std::string> EntryNow() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Widen(kUninstallKey).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS)
    return std::nullopt;
  std::string out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    BYTE data[4096];
    // Reset on each turn, because RegEnumValueW overwrites both lengths.
    DWORD nameLen = 256, size = sizeof data, type = 0;
    if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
    out += Narrow(std::wstring_view(name, nameLen)) + "=";
    // A string's size is in bytes and includes the closing null: "ab" takes 6, and 6 / 2 - 1 gives
    // 2 characters.
    if (type == REG_DWORD)
      out += std::to_string(*reinterpret_cast<DWORD*>(data));
    else
      out += Narrow(std::wstring_view(reinterpret_cast<wchar_t*>(data), size / sizeof(wchar_t) - 1));
    out += "\n";
  }
  RegCloseKey(key);
  return out;
}

struct EntryScope::State {};

EntryScope::EntryScope() { RegDeleteTreeW(HKEY_CURRENT_USER, Widen(kUninstallKey).c_str()); }
EntryScope::~EntryScope() { RegDeleteTreeW(HKEY_CURRENT_USER, Widen(kUninstallKey).c_str()); }

}  // namespace bl::testing
