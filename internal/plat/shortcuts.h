// The till's shortcuts and start-up entries, and their backup and restore around an
// installation: the rules written once for both systems over each system's entry folders
// (ShortcutFolders) and file ending; each system writes its own entry files.
//
// The entries made for a root (exe = <root>\bin\<launcher>, data = <root>\data):
//   desktop   "Brightledge EPOS<ext>"    -> exe open, in bin: "Open Brightledge EPOS"
//   start-up  "Brightledge EPOS<ext>"    -> the same, started with the computer (the user's session)
//   menu      "Printer settings<ext>"    -> data\bridge.config.json opened for editing
//   menu      "Logs and backups<ext>"    -> the data folder opened
// Windows: shell links (.lnk) through the shell's link interface, in the known folders Desktop,
// Startup and Programs\Brightledge EPOS; notepad.exe and explorer.exe open the files. Linux:
// freedesktop.org desktop entries (.desktop) on the desktop, in the autostart folder and in
// applications/brightledge-epos; xdg-open opens the files.
//
// The name lists also cover an older till's entries, so that a migration replaces them and a
// rollback brings them back. The backup holds "desktop" and "startup" sub-folders with copies of
// those listed names that existed (the menu folder is not backed up); a restore deletes the
// listed names and the menu folder, then copies back what the backup holds. Entries with other
// names are never touched.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "internal/base/result.h"
#include "internal/core/layout.h"

namespace bl {

// Where this system keeps the entries; a folder is empty when this computer has none (it is
// then neither read nor written).
struct ShortcutFolders {
  std::string desktop, startup;
  std::string menu;  // the system's own folder in the start menu or the applications
};
// This user's folders (Windows: the known folders; Linux: the XDG folders of user_dirs.h).
ShortcutFolders SystemShortcutFolders();

// The ending of this system's entry files: ".lnk" on Windows, ".desktop" on Linux.
const char* ShortcutExtension();
// "Brightledge EPOS", "Brightledge till"; with the ending.
std::vector<std::string> DesktopShortcutNames();
// Those two and "Brightledge print bridge"; with the ending.
std::vector<std::string> StartupShortcutNames();

// Copies those of `names` that exist in `source` into `target` (created with parents); the
// first failed copy is the error. An empty `source` gives an empty `target`.
Result<void> CopyNamed(const std::string& source, const std::vector<std::string>& names, const std::string& target);
// Deletes each of `names` from `target` (failures ignored), then copies back those that exist
// in `backup`; the first failed copy is the error. An empty `target` is left alone.
Result<void> RestoreNamed(const std::string& target, const std::vector<std::string>& names, const std::string& backup);

// One entry to make: its file and how this system writes it there.
struct ShortcutFile {
  std::string file;
  std::function<Result<void>(const std::string& file)> write;
};
// Any empty folder gives "could not find the Desktop or Start-up folder" with nothing changed;
// otherwise the listed names are deleted from the desktop and start-up folders (failures
// ignored) and the entries written in order, stopping at the first failure (entries made
// before it stay).
Result<void> SetupShortcutsIn(const ShortcutFolders& f, const std::vector<ShortcutFile>& entries);
// The desktop names into <folder>/desktop, the start-up names into <folder>/startup.
Result<void> BackupShortcutsFrom(const ShortcutFolders& f, const std::string& folder);
// The menu folder removed (failure ignored), then RestoreNamed for the desktop and start-up.
Result<void> RestoreShortcutsTo(const ShortcutFolders& f, const std::string& folder);

// This system's four entries for the root, in the order they are made (above). Linux makes a
// relative root absolute first: a desktop starts the entries from anywhere.
std::vector<ShortcutFile> SystemShortcuts(const ShortcutFolders& f, const Layout& l);

}  // namespace bl
