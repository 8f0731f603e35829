// Desktop entries of a Linux desktop.
#include "internal/base/abspath.h"
#include "internal/base/atomic.h"
#include "internal/base/path.h"
#include "internal/plat/desktop_entry.h"
#include "internal/plat/machine.h"
#include "internal/plat/shortcuts.h"
#include "internal/plat/user_dirs.h"

namespace bl {

ShortcutFolders SystemShortcutFolders() {
  std::string apps = ApplicationsDir();
  return {DesktopDir(), AutostartDir(), apps.empty() ? "" : Join(apps, "brightledge-epos")};
}

const char* ShortcutExtension() { return ".desktop"; }

std::vector<ShortcutFile> SystemShortcuts(const ShortcutFolders& f, const Layout& given) {
  // An entry is started from wherever the desktop runs it, so its paths must be absolute.
  const Layout l{AbsolutePath(given.Root).value_or(given.Root)};
  const std::string exe = l.LauncherPath("brightledge-epos");
  const std::string data = l.Data();
  const std::string printerConfig = Join(data, "bridge.config.json");
  // A desktop shows a launcher on it only when its file may be executed; the menu entries
  // need no such bit but get it alike.
  auto entry = [](std::string file, DesktopEntry e) {
    return ShortcutFile{std::move(file), [e](const std::string& at) -> Result<void> {
                          if (auto written = AtomicWrite(at, DesktopEntryText(e), 0755); !written)
                            return Fail(written.error().Wrap("desktop entry " + Quote(at)));
                          return Ok();
                        }};
  };
  return {
      entry(Join(f.desktop, "Brightledge EPOS.desktop"), {"Brightledge EPOS", "Open Brightledge EPOS", {exe, "open"}, l.Bin()}),
      entry(Join(f.startup, "Brightledge EPOS.desktop"),
            {"Brightledge EPOS", "Opens Brightledge EPOS when this computer starts", {exe, "open"}, l.Bin()}),
      entry(Join(f.menu, "Printer settings.desktop"),
            {"Printer settings", "Printer settings (save the file and they apply within seconds)",
             {"xdg-open", printerConfig}, data}),
      entry(Join(f.menu, "Logs and backups.desktop"), {"Logs and backups", "Logs and backups", {"xdg-open", data}, data}),
  };
}

// The entries start the launcher, which finds the browser itself: the path is not needed.
Result<void> Posix::SetupShortcuts(const Layout& l, const std::string&) {
  const ShortcutFolders f = SystemShortcutFolders();
  return SetupShortcutsIn(f, SystemShortcuts(f, l));
}

Result<void> Posix::BackupShortcuts(const std::string& folder) { return BackupShortcutsFrom(SystemShortcutFolders(), folder); }

Result<void> Posix::RestoreShortcuts(const std::string& folder) { return RestoreShortcutsTo(SystemShortcutFolders(), folder); }

}  // namespace bl
