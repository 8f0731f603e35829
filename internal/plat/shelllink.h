// Windows shortcut files (.lnk) through the shell's link interface (IShellLinkW and
// IPersistFile). Windows only. COM is initialised on the calling thread for each call
// (apartment-threaded) and released again when this call was the one that set it up.
#pragma once

#include <string>

#include "internal/base/result.h"

namespace bl {

struct ShellLink {
  std::string target;     // the program; a bare name ("notepad.exe") is kept as given
  std::string args;       // the arguments, as one text
  std::string workDir;    // the working folder
  std::string iconPath;   // empty: no icon of its own (the target's)
  int iconIndex = 0;
  std::string description;
};

// Creates or overwrites the shortcut file `path` (its folder must exist).
Result<void> SaveShellLink(const std::string& path, const ShellLink& link);

// Reads a shortcut file back (for checks): every field as stored.
Result<ShellLink> LoadShellLink(const std::string& path);

}  // namespace bl
