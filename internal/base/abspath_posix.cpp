#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "internal/base/abspath.h"
#include "internal/base/path.h"

namespace bl {

namespace {

std::optional<std::string> workingFolder() {
  std::vector<char> buf(4096);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

std::optional<std::string> realPath(const std::string& p) {
  char* r = realpath(p.c_str(), nullptr);
  if (!r) return std::nullopt;
  std::string out(r);
  std::free(r);
  return out;
}

}  // namespace

std::optional<std::string> AbsolutePath(const std::string& p) {
  if (p.empty()) return std::nullopt;
  if (p.front() == '/') return Clean(p);
  // Lexical, like Windows' full-path operation: the working folder as the kernel reports it,
  // the path joined to it, no links resolved (realpath would fail for a missing root).
  auto cwd = workingFolder();
  if (!cwd) return std::nullopt;
  return Join(*cwd, p);
}

std::optional<std::string> CanonicalPath(const std::string& p) {
  if (p.empty()) return std::nullopt;
  // Not cleaned first: "link/.." means the link target's parent to the kernel, and only the
  // kernel may resolve it.
  std::string head = p;
  if (head.front() != '/') {
    auto cwd = workingFolder();
    if (!cwd) return std::nullopt;
    head = *cwd + "/" + head;
  }
  std::vector<std::string> missing;  // the trailing elements that do not exist, last first
  for (;;) {
    if (auto real = realPath(head)) {
      std::string out = *real;
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) out = Join(out, *it);
      return out;
    }
    if (errno != ENOENT && errno != ENOTDIR) return AbsolutePath(p);
    while (head.size() > 1 && head.back() == '/') head.pop_back();
    size_t cut = head.find_last_of('/');
    if (cut == std::string::npos || head == "/") return AbsolutePath(p);
    missing.push_back(head.substr(cut + 1));
    head = cut == 0 ? "/" : head.substr(0, cut);
  }
}

}  // namespace bl
