// Desktop, autostart and applications-folder entries of a Linux desktop.
#include <filesystem>
#include <system_error>

#include "internal/base/atomic.h"
#include "internal/base/fsutil.h"
#include "internal/core/layout.h"
#include "internal/base/path.h"
#include "internal/plat/posix.h"
#include "internal/plat/posix_dirs.h"
#include "internal/plat/posix_entries.h"

namespace bl {

const std::vector<std::string>& DesktopEntryNames() {
  static const std::vector<std::string> names = {"Brightledge EPOS.desktop", "Brightledge till.desktop"};
  return names;
}

const std::vector<std::string>& StartupEntryNames() {
  static const std::vector<std::string> names = {"Brightledge EPOS.desktop", "Brightledge till.desktop",
                                                 "Brightledge print bridge.desktop"};
  return names;
}

EntryDirs CurrentEntryDirs() {
  std::string apps = ApplicationsDir();
  return {DesktopDir(), AutostartDir(), apps.empty() ? "" : Join(apps, kAppsFolder)};
}

Result<void> CopyNamed(const std::string& source, const std::vector<std::string>& names, const std::string& target) {
  if (auto made = MkdirAll(target); !made) return made;
  // A folder that cannot be worked out holds nothing to save (and must not be read as the
  // working folder).
  if (source.empty()) return Ok();
  for (const auto& n : names) {
    std::string from = Join(source, n);
    if (!Exists(from)) continue;
    if (auto copied = CopyFile(from, Join(target, n)); !copied) return copied;
  }
  return Ok();
}

Result<void> RestoreNamed(const std::string& target, const std::vector<std::string>& names, const std::string& backup) {
  if (target.empty()) return Ok();
  for (const auto& n : names) (void)RemoveFile(Join(target, n));
  for (const auto& n : names) {
    std::string saved = Join(backup, n);
    if (!Exists(saved)) continue;
    if (auto copied = CopyFile(saved, Join(target, n)); !copied) return copied;
  }
  return Ok();
}

Result<void> SetupEntries(const EntryDirs& d, const std::string& root, const std::string& launcherName) {
  if (d.desktop.empty() || d.startup.empty() || d.programs.empty())
    return Fail("could not find the Desktop or Start-up folder");
  for (const auto& n : DesktopEntryNames()) (void)RemoveFile(Join(d.desktop, n));
  for (const auto& n : StartupEntryNames()) (void)RemoveFile(Join(d.startup, n));

  // An entry is started from wherever the desktop runs it, so its paths must be absolute.
  std::error_code ec;
  auto abs = std::filesystem::absolute(ToPath(root), ec);
  Layout l{ec ? root : Clean(FromPath(abs))};
  const std::string exe = l.LauncherPath(launcherName);
  const std::string data = l.Data();
  const std::string printerConfig = Join(data, "bridge.config.json");
  struct Row {
    std::string file;
    DesktopEntry entry;
  };
  // A desktop shows a launcher on it only when its file may be executed; the menu entries
  // need no such bit but get it alike.
  const Row rows[] = {
      {Join(d.desktop, "Brightledge EPOS.desktop"), {"Brightledge EPOS", "Open Brightledge EPOS", {exe, "open"}, l.Bin()}},
      {Join(d.startup, "Brightledge EPOS.desktop"),
       {"Brightledge EPOS", "Opens Brightledge EPOS when this computer starts", {exe, "open"}, l.Bin()}},
      {Join(d.programs, "Printer settings.desktop"),
       {"Printer settings", "Printer settings (save the file and they apply within seconds)",
        {"xdg-open", printerConfig}, data}},
      {Join(d.programs, "Logs and backups.desktop"), {"Logs and backups", "Logs and backups", {"xdg-open", data}, data}},
  };
  for (const auto& r : rows) {
    if (auto written = AtomicWrite(r.file, DesktopEntryText(r.entry), 0755); !written)
      return Fail(written.error().Wrap("desktop entry " + Quote(r.file)));
  }
  return Ok();
}

Result<void> BackupEntries(const EntryDirs& d, const std::string& folder) {
  if (auto saved = CopyNamed(d.desktop, DesktopEntryNames(), Join(folder, "desktop")); !saved) return saved;
  return CopyNamed(d.startup, StartupEntryNames(), Join(folder, "startup"));
}

Result<void> RestoreEntries(const EntryDirs& d, const std::string& folder) {
  if (!d.programs.empty()) (void)RemoveAll(d.programs);
  if (auto back = RestoreNamed(d.desktop, DesktopEntryNames(), Join(folder, "desktop")); !back) return back;
  return RestoreNamed(d.startup, StartupEntryNames(), Join(folder, "startup"));
}

Result<void> Posix::SetupShortcuts(const Layout& l, const std::string&) {
  // The entries start the launcher, which finds the browser itself: the path is not needed.
  return SetupEntries(CurrentEntryDirs(), l.Root, LauncherExe());
}

Result<void> Posix::BackupShortcuts(const std::string& folder) { return BackupEntries(CurrentEntryDirs(), folder); }

Result<void> Posix::RestoreShortcuts(const std::string& folder) { return RestoreEntries(CurrentEntryDirs(), folder); }

}  // namespace bl
