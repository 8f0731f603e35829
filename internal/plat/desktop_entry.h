// Desktop entry text, as the freedesktop.org desktop-entry standard writes it: the files of
// the till's entries on a Linux desktop (shortcuts.h).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bl {

// One desktop entry of type Application.
struct DesktopEntry {
  std::string name;
  std::string comment;
  std::vector<std::string> exec;  // program and arguments, each one argument as it stands
  std::string path;               // working folder; empty: none
  bool terminal = false;          // run in a terminal (Terminal=true)
  // Further keys of the system's own ("X-..."), in order, each value as it stands.
  std::vector<std::pair<std::string, std::string>> extra;
};

// The entry's file text: "[Desktop Entry]", Type, Name, Comment, Exec, Path, Terminal, the extra keys.
// Values are escaped as the standard's string type asks (\\ \n \t \r, \s for a leading
// blank), and Exec is built so that every argument comes back exactly: "%" doubled, and an
// argument holding a reserved character double-quoted with ", `, $ and \ escaped inside.
std::string DesktopEntryText(const DesktopEntry& e);
// A value escaped as the string type asks.
std::string DesktopValue(std::string_view v);
// The Exec line of a program and its arguments (before string escaping).
std::string ExecLine(const std::vector<std::string>& args);
// One argument of an Exec line, quoted when it needs to be (before string escaping).
std::string ExecArg(std::string_view arg);

}  // namespace bl
