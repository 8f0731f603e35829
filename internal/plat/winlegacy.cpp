/*
 * Builds the cmd.exe command line that starts one file minimised.
 */
#include "internal/plat/winlegacy.h"

#include "internal/base/path.h"

namespace bl {

Result<std::string> CmdStartLine(const std::string& cmdExe, const std::string& file) {
  for (unsigned char c : file) {
    if (c == '"' || c == '%' || c < 0x20)
      return Fail("cannot hand " + Quote(file) + " to cmd.exe safely: it holds a quote, a percent sign or a control character");
  }
  // start takes a first quoted argument as the window title; the empty one keeps the path from
  // being read as that.
  return "\"" + cmdExe + "\" /c start \"\" /min \"" + file + "\"";
}

}  // namespace bl
