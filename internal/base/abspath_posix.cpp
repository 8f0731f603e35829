#include <unistd.h>

#include <cerrno>
#include <vector>

#include "internal/base/abspath.h"
#include "internal/base/path.h"

namespace bl {

std::optional<std::string> AbsolutePath(const std::string& p) {
  if (p.empty()) return std::nullopt;
  if (p.front() == '/') return Clean(p);
  // Lexical, like Windows' full-path operation: the working folder as the kernel reports it,
  // the path joined to it, no links resolved (realpath would fail for a missing root).
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
  return Join(buf.data(), p);
}

}  // namespace bl
