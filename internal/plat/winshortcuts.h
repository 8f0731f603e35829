// Desktop, start-up and Start-menu shortcuts on Windows: which files, where, with what
// content, and how they are backed up and put back. Windows only.
//
// Folders come from the known-folder service for the current user. The system's files:
//   Desktop   "Brightledge EPOS.lnk"    -> <root>\bin\brightledge-epos.exe open
//   Start-up  "Brightledge EPOS.lnk"    -> the same, started with the computer
//   Programs  "Brightledge EPOS\Printer settings.lnk" -> notepad.exe "<root>\data\bridge.config.json"
//   Programs  "Brightledge EPOS\Logs and backups.lnk" -> explorer.exe "<root>\data"
// The name lists below also cover an older till's shortcuts, so that a migration replaces them
// and a rollback brings them back.
#pragma once

#include <string>
#include <vector>

#include "internal/base/result.h"
#include "internal/core/layout.h"
#include "internal/plat/shelllink.h"

namespace bl {

// A known folder of the current user by its identifier ("B4BFCC3A-DB2C-424C-B029-7FE99A87C641"),
// through SHGetKnownFolderPath with flags 0; empty when Windows cannot give it.
std::string known(const std::string& folderId);

struct ShortcutDirs {
  std::string desktop, startup, programs;
};
// Desktop, Startup and Start menu Programs through known().
ShortcutDirs dirs();

// "Brightledge EPOS.lnk", "Brightledge till.lnk".
const std::vector<std::string>& DesktopShortcutNames();
// Those two and "Brightledge print bridge.lnk".
const std::vector<std::string>& StartupShortcutNames();
// "Brightledge EPOS": the system's folder inside Programs.
inline constexpr const char* kStartMenuFolder = "Brightledge EPOS";

struct ShortcutFile {
  std::string path;  // the .lnk file
  ShellLink link;
};
// The four shortcuts for the root, in the order they are made.
std::vector<ShortcutFile> SystemShortcuts(const ShortcutDirs& d, const Layout& l);

// Creates `target` with its parents, then copies each name that exists in `source` there
// (CopyFile); the first copy error is returned. Names missing in the source are skipped.
Result<void> copyNamed(const std::string& source, const std::vector<std::string>& names, const std::string& target);
// Deletes every name from `target` (failures ignored), then copies back each name that exists
// in `backup`; the first copy error is returned.
Result<void> restoreNamed(const std::string& target, const std::vector<std::string>& names, const std::string& backup);

// The work of Windows::SetupShortcuts, BackupShortcuts and RestoreShortcuts on given folders.
//  Setup: any empty folder gives "could not find the Desktop or Start-up folder" with nothing
//    changed; otherwise the listed names are deleted from Desktop and Start-up (failures
//    ignored) and the four shortcuts made in order, each folder created first, stopping at the
//    first failure (shortcuts made before it stay).
//  Backup: desktop names into <folder>\desktop, start-up names into <folder>\startup.
//  Restore: the Start-menu folder removed (failure ignored), then restoreNamed for the
//    Desktop and for Start-up.
Result<void> SetupShortcutsIn(const ShortcutDirs& d, const Layout& l);
Result<void> BackupShortcutsFrom(const ShortcutDirs& d, const std::string& folder);
Result<void> RestoreShortcutsTo(const ShortcutDirs& d, const std::string& folder);

}  // namespace bl
