// UTF-8 <-> UTF-16 at the Win32 boundary, for *_windows.cpp files. Never throws: an invalid
// sequence becomes U+FFFD, so a damaged name still reads and prints.
#pragma once

#include <string>
#include <string_view>

namespace bl {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

}  // namespace bl
