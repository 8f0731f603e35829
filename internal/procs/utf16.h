// UTF-8 <-> UTF-16 at the Win32 boundary (Windows build only). Invalid input never fails:
// bad sequences become U+FFFD, as the system's own conversion does.
#pragma once

#include <string>
#include <string_view>

namespace bl {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace bl
