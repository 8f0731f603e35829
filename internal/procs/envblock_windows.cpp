/*
 * Reads the process's environment and merges additions into it as one UTF-16 block. Names are
 * compared through envName and CompareStringOrdinal both when replacing and when sorting, so the
 * two steps agree on which names are equal.
 */
#include "internal/procs/envblock.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

#include "internal/base/utf16.h"

namespace bl {

namespace {

std::wstring_view envName(std::wstring_view entry) {
  // The search starts at 1 so that a leading '=' stays in the name: "=C:=C:\Till" gives "=C:", not
  // an empty name.
  size_t eq = entry.find(L'=', entry.empty() ? 0 : 1);
  return entry.substr(0, eq == std::wstring_view::npos ? entry.size() : eq);
}

// Ordinal comparison of the upper-cased names, as the system compares variable names.
int compareNames(std::wstring_view a, std::wstring_view b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE);
}

bool sameName(std::wstring_view a, std::wstring_view b) { return compareNames(envName(a), envName(b)) == CSTR_EQUAL; }

}  // namespace

std::vector<std::wstring> InheritedEnvironment() {
  std::vector<std::wstring> v;
  if (LPWCH block = GetEnvironmentStringsW()) {
    // The system's block ends with an empty string; each step skips one entry and its NUL.
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) v.emplace_back(p);
    FreeEnvironmentStringsW(block);
  }
  return v;
}

std::wstring EnvironmentBlock(const std::vector<std::wstring>& inherited,
                              const std::vector<std::pair<std::string, std::string>>& add) {
  std::vector<std::wstring> added;
  for (const auto& [k, v] : add) {
    std::wstring e = Widen(k) + L"=" + Widen(v);
    // Dropping the earlier entry lets the later one win: Path=a, then PATH=b, leaves only PATH=b.
    std::erase_if(added, [&](const std::wstring& x) { return sameName(x, e); });
    added.push_back(std::move(e));
  }
  std::vector<std::wstring> entries;
  for (const auto& e : inherited)
    if (std::none_of(added.begin(), added.end(), [&](const std::wstring& x) { return sameName(x, e); }))
      entries.push_back(e);
  entries.insert(entries.end(), added.begin(), added.end());
  std::stable_sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
    return compareNames(envName(a), envName(b)) == CSTR_LESS_THAN;
  });
  std::wstring out;
  for (const auto& e : entries) {
    out += e;
    out += L'\0';
  }
  // An empty block still needs two NULs; otherwise the last entry's own NUL supplies the first.
  if (entries.empty()) out += L'\0';
  out += L'\0';
  return out;
}

}  // namespace bl
