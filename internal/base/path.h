// UTF-8 paths. Every interface in this project passes paths as UTF-8 std::string; these
// helpers join and clean them the way the operating system writes them: backslashes on
// Windows, slashes elsewhere. (Tests meet std::filesystem through tests/support/std_path.h.)
#pragma once

#include <string>
#include <string_view>

namespace bl {

// The native separator: '\\' in the Windows build, '/' elsewhere.
char PathSep();

// Lexical cleaning: separators made native, doubled separators and "." elements removed,
// "x/.." pairs resolved, no trailing separator (except for a bare root such as "C:\" or "/").
// An empty path stays empty.
std::string Clean(std::string_view p);

// Joins elements with the native separator and cleans the result. Empty elements are
// skipped, so Join("", "data") is "data".
std::string Join(std::string_view a, std::string_view b);
template <typename... Rest>
std::string Join(std::string_view a, std::string_view b, Rest... rest) {
  return Join(Join(a, b), rest...);
}

// A "/"-separated relative path turned into the native form ("css/app.css" -> "css\app.css").
std::string FromSlash(std::string_view rel);
// The native form turned into "/" separators.
std::string ToSlash(std::string_view p);

// The folder part of a path (Clean'ed); "." when there is none.
std::string Dir(std::string_view p);
// The last element.
std::string Base(std::string_view p);

// True when `s` is well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing above U+10FFFF. A Linux file name need not be; every record
// that names a path needs it to be.
bool ValidUTF8(std::string_view s);

// Go-style double-quoted text with backslash escapes, as messages quote paths:
// Quote("a\\b") is "\"a\\\\b\"".
std::string Quote(std::string_view s);

}  // namespace bl
