// The till's entries in a Linux desktop: freedesktop.org desktop entries (".desktop" files)
// on the desktop, in the autostart folder (started when the user's session starts) and in an
// applications folder of their own, and their backup and restore around an installation.
//
// Entries made by SetupShortcuts (exe = <root>/bin/brightledge-epos, data = <root>/data):
//   <desktop>/Brightledge EPOS.desktop      exe open, in bin: "Open Brightledge EPOS"
//   <autostart>/Brightledge EPOS.desktop    exe open, in bin: "Opens Brightledge EPOS when this computer starts"
//   <applications>/brightledge-epos/Printer settings.desktop   xdg-open data/bridge.config.json
//   <applications>/brightledge-epos/Logs and backups.desktop   xdg-open data
// The backup holds "desktop" and "startup" sub-folders with copies of those listed names that
// existed (the applications folder is not backed up); a restore deletes the listed names and
// the applications folder, then copies back what the backup holds. Entries with other names
// are never touched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/base/result.h"

namespace bl {

// The names of this system's entries (an older till's included), in order.
const std::vector<std::string>& DesktopEntryNames();  // "Brightledge EPOS.desktop", "Brightledge till.desktop"
const std::vector<std::string>& StartupEntryNames();  // those two and "Brightledge print bridge.desktop"
// The applications folder of the system, inside ApplicationsDir().
inline constexpr const char* kAppsFolder = "brightledge-epos";

struct EntryDirs {
  std::string desktop, startup, programs;  // programs: ApplicationsDir()/brightledge-epos
};
// From the environment (posix_dirs.h); a folder is empty when it cannot be worked out.
EntryDirs CurrentEntryDirs();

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

// Copies those of `names` that exist in `source` into `target` (created with parents); the
// first failed copy is the error. An empty `source` (a folder this computer does not have)
// gives an empty `target`.
Result<void> CopyNamed(const std::string& source, const std::vector<std::string>& names, const std::string& target);
// Deletes each of `names` from `target` (failures ignored), then copies back those that exist
// in `backup`; the first failed copy is the error. An empty `target` is left alone.
Result<void> RestoreNamed(const std::string& target, const std::vector<std::string>& names, const std::string& backup);

// The four entries for the root (made absolute first: a desktop starts them from anywhere),
// written into the folders (created with parents) after the
// listed names were deleted from desktop and startup; "could not find the Desktop or Start-up
// folder" when a folder is empty, and then nothing is changed. Stops at the first failure.
Result<void> SetupEntries(const EntryDirs& d, const std::string& root, const std::string& launcherName);
Result<void> BackupEntries(const EntryDirs& d, const std::string& folder);
Result<void> RestoreEntries(const EntryDirs& d, const std::string& folder);

}  // namespace bl
