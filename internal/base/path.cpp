/*
 * Rewrites paths purely as text, without asking the disk, and also quotes strings and checks
 * UTF-8. Clean is the core: Join, Dir and Base go through it, so their results share one normal
 * form. PathSep() decides whether backslashes, drive letters and network shares have a meaning.
 */
#include "internal/base/path.h"

#include <cstdint>
#include <vector>

namespace bl {

namespace {

// A backslash is an ordinary file name character where the native separator is a slash, so it must
// not split names there.
bool isSep(char c) { return c == '/' || (PathSep() == '\\' && c == '\\'); }

}  // namespace

// Splits off the prefix, collects the elements to keep, then joins them again. With slashes,
// "/a/./b/../c" collects a and b, drops b at "..", adds c and gives "/a/c".
std::string Clean(std::string_view in) {
  if (in.empty()) return {};
  const char sep = PathSep();
  std::string prefix;  // volume ("C:") or UNC share, kept as written
  size_t i = 0;
  if (sep == '\\') {
    if (in.size() >= 2 && in[1] == ':') {
      prefix = std::string(in.substr(0, 2));
      i = 2;
    } else if (in.size() >= 2 && isSep(in[0]) && isSep(in[1])) {
      // \\server\share: the first two elements belong to the prefix.
      size_t j = 2;
      int parts = 0;
      while (j < in.size() && parts < 2) {
        size_t k = j;
        while (k < in.size() && !isSep(in[k])) ++k;
        prefix += sep;
        prefix.append(in.data() + j, k - j);
        j = k;
        while (j < in.size() && isSep(in[j])) ++j;
        ++parts;
      }
      prefix = std::string(1, sep) + prefix;
      i = j;
      if (i >= in.size()) return prefix;
      prefix += sep;
      // the rest is rooted below the share
    }
  }
  bool rooted = i < in.size() && isSep(in[i]);
  std::vector<std::string_view> parts;
  while (i < in.size()) {
    while (i < in.size() && isSep(in[i])) ++i;
    size_t j = i;
    while (j < in.size() && !isSep(in[j])) ++j;
    if (j > i) {
      std::string_view e = in.substr(i, j - i);
      if (e == ".") {
      } else if (e == "..") {
        // A ".." removes the element before it. With none to remove it is dropped below a root and
        // kept in a relative path: "/../a" becomes "/a", "../../a" stays as it is.
        if (!parts.empty() && parts.back() != "..") parts.pop_back();
        else if (!rooted && (prefix.empty() || prefix.back() != sep)) parts.push_back(e);
      } else {
        parts.push_back(e);
      }
    }
    i = j;
  }
  std::string out = prefix;
  if (rooted) out += sep;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += sep;
    out += parts[k];
  }
  // Everything cancelled out, as in "a/..", which means the current folder.
  if (out.empty()) return ".";
  return out;
}

std::string Join(std::string_view a, std::string_view b) {
  // Adding a separator to an empty first part would turn "data" into the rooted "/data".
  if (a.empty()) return Clean(b);
  if (b.empty()) return Clean(a);
  std::string s(a);
  s += PathSep();
  s += b;
  return Clean(s);
}

std::string FromSlash(std::string_view rel) {
  std::string s(rel);
  for (char& c : s)
    if (c == '/') c = PathSep();
  return s;
}

std::string ToSlash(std::string_view p) {
  std::string s(p);
  if (PathSep() == '\\')
    for (char& c : s)
      if (c == '\\') c = '/';
  return s;
}

std::string Dir(std::string_view p) {
  std::string c = Clean(p);
  size_t k = c.find_last_of(PathSep() == '\\' ? "\\/" : "/");
  if (k == std::string::npos) {
    if (PathSep() == '\\' && c.size() >= 2 && c[1] == ':') return c.substr(0, 2);
    return ".";
  }
  // The separator is kept so that a root survives: "/x" gives "/", while Clean trims "a/" to "a".
  std::string d = c.substr(0, k + 1);
  return Clean(d);
}

std::string Base(std::string_view p) {
  std::string c = Clean(p);
  size_t k = c.find_last_of(PathSep() == '\\' ? "\\/:" : "/");
  // A bare root such as "/" ends in its separator and so gives an empty name.
  return k == std::string::npos ? c : c.substr(k + 1);
}

std::string Quote(std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Bytes from 0x80 up pass through unchanged, so UTF-8 text stays readable; a control byte
        // such as 0x1b becomes \x1b.
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

bool ValidUTF8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, cp = c & 0x07;
    } else {
      return false;  // a continuation byte on its own, an overlong lead (C0, C1) or F5 and up
    }
    for (size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return false;
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 0x29 =
      // 0xE9.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, an overlong form.
    // Two-byte overlongs were already refused with C0 and C1.
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

}  // namespace bl
