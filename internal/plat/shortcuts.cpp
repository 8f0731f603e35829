#include "internal/plat/shortcuts.h"

#include "internal/base/fsutil.h"
#include "internal/base/path.h"

namespace bl {

std::vector<std::string> DesktopShortcutNames() {
  const std::string ext = ShortcutExtension();
  return {"Brightledge EPOS" + ext, "Brightledge till" + ext};
}

std::vector<std::string> StartupShortcutNames() {
  const std::string ext = ShortcutExtension();
  return {"Brightledge EPOS" + ext, "Brightledge till" + ext, "Brightledge print bridge" + ext};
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
  // Nor may such a folder's names be deleted from the working folder.
  if (target.empty()) return Ok();
  for (const auto& n : names) (void)RemoveFile(Join(target, n));
  for (const auto& n : names) {
    std::string saved = Join(backup, n);
    if (!Exists(saved)) continue;
    if (auto copied = CopyFile(saved, Join(target, n)); !copied) return copied;
  }
  return Ok();
}

Result<void> SetupShortcutsIn(const ShortcutFolders& f, const std::vector<ShortcutFile>& entries) {
  if (f.desktop.empty() || f.startup.empty() || f.menu.empty())
    return Fail("could not find the Desktop or Start-up folder");
  // This also removes an older till's entries.
  for (const auto& n : DesktopShortcutNames()) (void)RemoveFile(Join(f.desktop, n));
  for (const auto& n : StartupShortcutNames()) (void)RemoveFile(Join(f.startup, n));
  for (const auto& e : entries)
    if (auto written = e.write(e.file); !written) return written;
  return Ok();
}

Result<void> BackupShortcutsFrom(const ShortcutFolders& f, const std::string& folder) {
  if (auto saved = CopyNamed(f.desktop, DesktopShortcutNames(), Join(folder, "desktop")); !saved) return saved;
  return CopyNamed(f.startup, StartupShortcutNames(), Join(folder, "startup"));
}

Result<void> RestoreShortcutsTo(const ShortcutFolders& f, const std::string& folder) {
  if (!f.menu.empty()) (void)RemoveAll(f.menu);
  if (auto back = RestoreNamed(f.desktop, DesktopShortcutNames(), Join(folder, "desktop")); !back) return back;
  return RestoreNamed(f.startup, StartupShortcutNames(), Join(folder, "startup"));
}

}  // namespace bl
