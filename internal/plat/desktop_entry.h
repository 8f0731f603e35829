// Desktop entry text, as the freedesktop.org desktop-entry standard writes it: the files of
// the till's entries on a Linux desktop (shortcuts.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bl {

// One desktop entry of type Application.
struct DesktopEntry {
  std::string name;
  std::string comment;
  std::vector<std::string> exec;  // program and arguments, each one argument as it stands
  std::string path;               // working folder; empty: none
};

// The entry's file text: "[Desktop Entry]", Type, Name, Comment, Exec, Path, Terminal=false.
// Values are escaped as the standard's string type asks (\\ \n \t \r, \s for a leading
// blank), and Exec is built so that every argument comes back exactly: "%" doubled, and an
// argument holding a reserved character double-quoted with ", `, $ and \ escaped inside.
std::string DesktopEntryText(const DesktopEntry& e);
// One argument of an Exec line, quoted when it needs to be (before string escaping).
std::string ExecArg(std::string_view arg);

}  // namespace bl
