// Desktop entry text, as the freedesktop.org desktop-entry standard writes it.
#include <string_view>

#include "internal/plat/desktop_entry.h"

namespace bl {

namespace {

// An argument holding one of these must be quoted. "%" is absent because doubling it is enough:
// 50% becomes 50%% without quotes.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

}  // namespace

// The string type's escapes; applied to the whole value, after Exec's own quoting.
std::string DesktopValue(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      // Only a blank at index 0 is escaped, since readers may drop blanks right after the "=".
      case ' ': out += i == 0 ? "\\s" : " "; break;
      default: out += c;
    }
  }
  return out;
}

std::string ExecArg(std::string_view arg) {
  // An empty argument is written as "", otherwise it would vanish from the line.
  bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : arg) {
    if (c == '%') {
      out += "%%";  // a lone % would start a field code
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

std::string ExecLine(const std::vector<std::string>& args) {
  std::string exec;
  for (const auto& a : args) {
    // ExecArg never returns an empty string, so exec is empty only before the first argument, and
    // an empty first argument still gets its separator.
    if (!exec.empty()) exec += ' ';
    exec += ExecArg(a);
  }
  return exec;
}

std::string DesktopEntryText(const DesktopEntry& e) {
  const std::string exec = ExecLine(e.exec);
  std::string out = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  out += "Name=" + DesktopValue(e.name) + "\n";
  if (!e.comment.empty()) out += "Comment=" + DesktopValue(e.comment) + "\n";
  // The second layer of escaping: the argument a\b leaves ExecArg as "a\\b" and stands in the file
  // as "a\\\\b". A reader undoes the layers in reverse, so the order must stay.
  out += "Exec=" + DesktopValue(exec) + "\n";
  if (!e.path.empty()) out += "Path=" + DesktopValue(e.path) + "\n";
  out += e.terminal ? "Terminal=true\n" : "Terminal=false\n";
  for (const auto& [key, value] : e.extra) out += key + "=" + DesktopValue(value) + "\n";
  return out;
}

}  // namespace bl
