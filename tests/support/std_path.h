// UTF-8 paths at the std::filesystem boundary, for tests and tools (the programs themselves
// never use std::filesystem). On Windows a path built from a plain std::string would be read
// in the ANSI code page, so both ways go through std::u8string.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace bl {

inline std::filesystem::path ToPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string FromPath(const std::filesystem::path& p) {
  std::u8string u = p.u8string();
  return std::string(reinterpret_cast<const char*>(u.data()), u.size());
}

}  // namespace bl
