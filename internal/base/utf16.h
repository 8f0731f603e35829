// UTF-8 <-> UTF-16 at the Win32 boundary: the one conversion every *W call of this code
// goes through (paths, names, command lines), in *_windows.cpp files only. Never throws: an
// invalid sequence becomes U+FFFD, so a damaged name still reads and prints. (The tests' ToPath
// serves the other boundary, std::filesystem's; it is no way to a Win32 call, since
// the Windows build's path throws on a damaged name.)
#pragma once

#include <string>
#include <string_view>

namespace bl {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

}  // namespace bl
