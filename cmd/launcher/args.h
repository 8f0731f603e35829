// The launcher's command line: the command, then the install root.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bl::launcher {

struct Invocation {
  std::string command;              // the first argument; "open" when there is none
  std::optional<std::string> root;  // from --root, taken exactly as given
  // The uninstall command's flags: "--silent" and "--remove-data" anywhere after the command
  // (but as the root's value), exactly so written.
  bool silent = false;
  bool removeData = false;
};

// `args` are the arguments after the program's name. The root is the argument after the first
// "--root" among those after the command that has one more argument after it; a "--root" that
// is the last argument is passed over, and "--root=X" is an ordinary (ignored) argument.
Invocation ParseArgs(const std::vector<std::string>& args);

// The default root: the folder above the one holding the launcher's own executable
// (C:\Till\bin\brightledge-epos.exe gives C:\Till); empty when the executable's path is unknown.
std::string DefaultRootFor(const std::string& selfPath);

}  // namespace bl::launcher
