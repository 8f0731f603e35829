// Desktop, start-up and Start-menu shortcuts, written through the shell's link interface.
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#undef CopyFile  // ours, from fsutil.h

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/base/utf16.h"
#include "internal/plat/windows.h"
#include "internal/plat/winshortcuts.h"

namespace bl {

// Writes the till's Windows shortcuts to the desktop, the start-up folder and a Start-menu folder
// of its own, and saves and restores them around an installation. The Windows methods look the
// three folders up through dirs() on each call and pass them to functions that take folders as
// arguments. SystemShortcuts only describes the links; SetupShortcutsIn clears the listed names
// and then writes them. Backup and restore share the name lists and the sub-folders "desktop" and
// "startup", so a change to one must be made in the other.
std::string known(const std::string& folderId) {
  GUID id{};
  // CLSIDFromString expects a GUID in braces, which the IDs in dirs() do not have.
  std::wstring braced = Widen("{" + folderId + "}");
  if (FAILED(CLSIDFromString(braced.c_str(), &id))) return "";
  PWSTR path = nullptr;
  HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::string out = SUCCEEDED(hr) && path ? Narrow(path) : std::string();
  CoTaskMemFree(path);  // given back on failure too
  return out;
}

// A folder the shell cannot resolve leaves its field empty instead of failing here;
// SetupShortcutsIn turns that into an error.
ShortcutDirs dirs() {
  return {known("B4BFCC3A-DB2C-424C-B029-7FE99A87C641"), known("B97D20BB-F46A-4C97-BA10-5E3608430854"),
          known("A77F5D77-2E2B-44C3-A6A2-ABA601054A51")};
}

// SystemShortcuts writes only the first name. The second is listed so that setup deletes it and a
// restore can bring it back.
const std::vector<std::string>& DesktopShortcutNames() {
  static const std::vector<std::string> names = {"Brightledge EPOS.lnk", "Brightledge till.lnk"};
  return names;
}

const std::vector<std::string>& StartupShortcutNames() {
  static const std::vector<std::string> names = {"Brightledge EPOS.lnk", "Brightledge till.lnk",
                                                 "Brightledge print bridge.lnk"};
  return names;
}

std::vector<ShortcutFile> SystemShortcuts(const ShortcutDirs& d, const Layout& l) {
  // The working folder is taken from the launcher's path, so it follows whatever LauncherPath
  // decides.
  const std::string exe = l.LauncherPath("brightledge-epos.exe"), bin = Dir(exe), data = l.Data();
  const std::string printerSettings = Join(data, "bridge.config.json");
  const std::string menu = Join(d.programs, kStartMenuFolder);
  return {
      {Join(d.desktop, "Brightledge EPOS.lnk"), {exe, "open", bin, exe, 0, "Open Brightledge EPOS"}},
      {Join(d.startup, "Brightledge EPOS.lnk"),
       {exe, "open", bin, exe, 0, "Opens Brightledge EPOS when this computer starts"}},
      // Quoted, so that a root with blanks still opens the right file and folder.
      {Join(menu, "Printer settings.lnk"),
       {"notepad.exe", "\"" + printerSettings + "\"", data, "", 0,
        "Printer settings (save the file and they apply within seconds)"}},
      {Join(menu, "Logs and backups.lnk"), {"explorer.exe", "\"" + data + "\"", data, "", 0, "Logs and backups"}},
  };
}

// A name missing from the source is no error and leaves no file in the backup; restoreNamed reads
// that gap as "was not there" and leaves the name deleted. The target is made even when nothing is
// copied.
Result<void> copyNamed(const std::string& source, const std::vector<std::string>& names, const std::string& target) {
  if (auto made = MkdirAll(target); !made) return made;
  for (const auto& name : names) {
    std::string from = Join(source, name);
    if (!Exists(from)) continue;
    if (auto copied = CopyFile(from, Join(target, name)); !copied) return copied;
  }
  return Ok();
}

// All names are deleted before the first copy, so a shortcut that setup added but the backup lacks
// does not survive. A failed copy ends the work and leaves the names after it deleted.
Result<void> restoreNamed(const std::string& target, const std::vector<std::string>& names, const std::string& backup) {
  for (const auto& name : names) (void)RemoveFile(Join(target, name));
  for (const auto& name : names) {
    std::string saved = Join(backup, name);
    if (!Exists(saved)) continue;
    if (auto copied = CopyFile(saved, Join(target, name)); !copied) return copied;
  }
  return Ok();
}

// The folders are checked before anything is deleted, so an unknown folder leaves the old
// shortcuts as they were. A later failure stops at once without undoing: links already written
// stay, and deleted ones come back only through RestoreShortcutsTo.
Result<void> SetupShortcutsIn(const ShortcutDirs& d, const Layout& l) {
  if (d.desktop.empty() || d.startup.empty() || d.programs.empty())
    return Fail("could not find the Desktop or Start-up folder");
  // This also removes an older till's shortcuts.
  for (const auto& name : DesktopShortcutNames()) (void)RemoveFile(Join(d.desktop, name));
  for (const auto& name : StartupShortcutNames()) (void)RemoveFile(Join(d.startup, name));
  for (const auto& s : SystemShortcuts(d, l)) {
    // The till's own Start-menu folder may not exist yet, and RestoreShortcutsTo removes it whole.
    if (auto made = MkdirAll(Dir(s.path)); !made) return made;
    if (auto saved = SaveShellLink(s.path, s.link); !saved) return saved;
  }
  return Ok();
}

// The Start-menu folder is not saved: a restore deletes it and puts nothing in its place.
Result<void> BackupShortcutsFrom(const ShortcutDirs& d, const std::string& folder) {
  if (auto copied = copyNamed(d.desktop, DesktopShortcutNames(), Join(folder, "desktop")); !copied) return copied;
  return copyNamed(d.startup, StartupShortcutNames(), Join(folder, "startup"));
}

Result<void> RestoreShortcutsTo(const ShortcutDirs& d, const std::string& folder) {
  // With an empty programs folder the joined path would be relative, and RemoveAll would work in
  // the working folder.
  if (!d.programs.empty()) (void)RemoveAll(Join(d.programs, kStartMenuFolder));
  if (auto restored = restoreNamed(d.desktop, DesktopShortcutNames(), Join(folder, "desktop")); !restored)
    return restored;
  return restoreNamed(d.startup, StartupShortcutNames(), Join(folder, "startup"));
}

// The browser is not needed on Windows: the shortcuts start the launcher, which finds it.
Result<void> Windows::SetupShortcuts(const Layout& l, const std::string&) { return SetupShortcutsIn(dirs(), l); }
Result<void> Windows::BackupShortcuts(const std::string& folder) { return BackupShortcutsFrom(dirs(), folder); }
Result<void> Windows::RestoreShortcuts(const std::string& folder) { return RestoreShortcutsTo(dirs(), folder); }

}  // namespace bl
