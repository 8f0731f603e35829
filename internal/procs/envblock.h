// The environment block of a Windows child (Windows build only).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace bl {

// The calling process's variables as "name=value" entries, UTF-16, in the system's order.
std::vector<std::wstring> InheritedEnvironment();

// The block for CreateProcessW with CREATE_UNICODE_ENVIRONMENT: the inherited entries minus
// every one whose name an addition names in any letter case, plus the additions (a name given
// twice: the later one), sorted by name without regard to case (upper-case ordinal order,
// as Windows keeps its own blocks), each entry NUL-terminated, one more NUL at the end.
// Entries such as "=C:=C:\Till" (the per-drive folders) have a name that starts with '='.
std::wstring EnvironmentBlock(const std::vector<std::wstring>& inherited,
                              const std::vector<std::pair<std::string, std::string>>& add);

}  // namespace bl
