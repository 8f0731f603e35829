#include "internal/procs/cmdline.h"

namespace bl {

std::string QuoteWindowsArg(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // 2n+1 backslashes give n backslashes and a literal quote.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      // Backslashes not followed by a quote are taken literally.
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Backslashes before the closing quote are doubled, or they would escape it.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string WindowsCommandLine(const std::string& program, const std::vector<std::string>& args) {
  const bool quote = program.empty() || program.find_first_of(" \t") != std::string::npos;
  std::string line;
  if (quote) line += '"';
  line += program;
  if (quote) line += '"';
  for (const std::string& a : args) {
    line += ' ';
    line += QuoteWindowsArg(a);
  }
  return line;
}

}  // namespace bl
