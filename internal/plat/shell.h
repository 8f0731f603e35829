// The Windows shell: shortcut files (.lnk) through its link interface (IShellLinkW and
// IPersistFile), and the user's known folders. Windows only. COM is initialised on the
// calling thread for each call (apartment-threaded) and released again when this call was
// the one that set it up.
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

// The known folders of the shortcuts, by identifier.
inline constexpr const char* kDesktopFolderId = "B4BFCC3A-DB2C-424C-B029-7FE99A87C641";
inline constexpr const char* kStartupFolderId = "B97D20BB-F46A-4C97-BA10-5E3608430854";
inline constexpr const char* kProgramsFolderId = "A77F5D77-2E2B-44C3-A6A2-ABA601054A51";

// A known folder of the current user by its identifier (such as kDesktopFolderId), through
// SHGetKnownFolderPath with flags 0; empty when Windows cannot give it.
std::string KnownFolder(const std::string& folderId);

}  // namespace bl
