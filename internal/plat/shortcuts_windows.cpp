// Shortcuts on Windows: shell links in the user's known folders.
#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/plat/machine.h"
#include "internal/plat/shell.h"
#include "internal/plat/shortcuts.h"

namespace bl {

namespace {

// Makes the folder first, since the menu's own subfolder need not exist before the first set-up.
// If that fails, its error is returned and no link is written.
Result<void> link(const std::string& file, const ShellLink& l) {
  if (auto made = MkdirAll(Dir(file)); !made) return made;
  return SaveShellLink(file, l);
}

}  // namespace

ShortcutFolders SystemShortcutFolders() {
  // A blank path stands for a folder this computer lacks, and set-up refuses it. Joining the
  // subfolder to a blank one would hide that.
  const std::string programs = KnownFolder(kProgramsFolderId);
  return {KnownFolder(kDesktopFolderId), KnownFolder(kStartupFolderId),
          programs.empty() ? "" : Join(programs, "Brightledge EPOS")};
}

// Must agree with the endings spelled out in SystemShortcuts: the names that backup and restore
// look for are built with this one.
const char* ShortcutExtension() { return ".lnk"; }

std::vector<ShortcutFile> SystemShortcuts(const ShortcutFolders& f, const Layout& l) {
  // The working folder is taken from the launcher's own path, so the two cannot drift apart.
  const std::string exe = l.LauncherPath("brightledge-epos.exe"), bin = Dir(exe), data = l.Data();
  const std::string printerSettings = Join(data, "bridge.config.json");
  // The link is captured by value because the returned functions run after this call has ended.
  // Nothing is written until one is called with a path.
  auto entry = [](std::string file, ShellLink sl) {
    return ShortcutFile{std::move(file), [sl](const std::string& at) { return link(at, sl); }};
  };
  return {
      entry(Join(f.desktop, "Brightledge EPOS.lnk"), {exe, "open", bin, exe, 0, "Open Brightledge EPOS"}),
      entry(Join(f.startup, "Brightledge EPOS.lnk"),
            {exe, "open", bin, exe, 0, "Opens Brightledge EPOS when this computer starts"}),
      // Quoted, so that a root with blanks still opens the right file and folder.
      entry(Join(f.menu, "Printer settings.lnk"),
            {"notepad.exe", "\"" + printerSettings + "\"", data, "", 0,
             "Printer settings (save the file and they apply within seconds)"}),
      entry(Join(f.menu, "Logs and backups.lnk"), {"explorer.exe", "\"" + data + "\"", data, "", 0, "Logs and backups"}),
  };
}

// The browser is not needed on Windows: the shortcuts start the launcher, which finds it.
Result<void> Windows::SetupShortcuts(const Layout& l, const std::string&) {
  // Looked up once and used for both arguments, so the folders that are checked are those the
  // entries point into.
  const ShortcutFolders f = SystemShortcutFolders();
  return SetupShortcutsIn(f, SystemShortcuts(f, l));
}
Result<void> Windows::BackupShortcuts(const std::string& folder) {
  return BackupShortcutsFrom(SystemShortcutFolders(), folder);
}
Result<void> Windows::RestoreShortcuts(const std::string& folder) {
  return RestoreShortcutsTo(SystemShortcutFolders(), folder);
}

}  // namespace bl
