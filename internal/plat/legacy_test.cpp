// The command line that starts an older till's batch file through cmd.exe.
#include "internal/plat/legacy.h"

#include <gtest/gtest.h>

namespace bl {
namespace {

// Only the text of the command line is checked and nothing is started, so this runs on any system.
TEST(WindowsLegacy, BatchFilePathIsQuotedForCmd) {
  const std::string cmd = R"(C:\Windows\system32\cmd.exe)";
  struct Case {
    std::string file, line;
  };
  // The folder names hold &, ^, parentheses and blanks, which must come through unchanged because
  // the quotes already make them literal.
  const Case ok[] = {
      {R"(C:\till\bridge\windows\start-bridge.bat)",
       R"("C:\Windows\system32\cmd.exe" /c start "" /min "C:\till\bridge\windows\start-bridge.bat")"},
      {R"(C:\Users\Bob & Ann\Desktop\brightledge-epos-till\bridge\windows\open-till.bat)",
       R"("C:\Windows\system32\cmd.exe" /c start "" /min "C:\Users\Bob & Ann\Desktop\brightledge-epos-till\bridge\windows\open-till.bat")"},
      {R"(C:\a^b (old)\x.bat)", R"("C:\Windows\system32\cmd.exe" /c start "" /min "C:\a^b (old)\x.bat")"},
  };
  for (const auto& c : ok) {
    auto line = CmdStartLine(cmd, c.file);
    ASSERT_TRUE(line) << c.file;
    EXPECT_EQ(*line, c.line);
  }
  // One path for each refused kind: a percent sign, a double quote and a control character (a
  // newline). Quoting cannot neutralise these, so an error is expected and no line at all.
  for (const std::string& bad : {std::string(R"(C:\50%off%\x.bat)"), std::string("C:\\a\"b\\x.bat"), std::string("C:\\a\nb\\x.bat")}) {
    auto line = CmdStartLine(cmd, bad);
    ASSERT_FALSE(line) << bad;
    EXPECT_NE(line.error().Text().find("cannot hand"), std::string::npos);
  }
}

}  // namespace
}  // namespace bl
