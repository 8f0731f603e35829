// The uninstall entry on Linux: a desktop entry in the user's applications folder, whose
// keys carry what Apps & features shows on Windows.
#include "internal/base/abspath.h"
#include "internal/base/atomic.h"
#include "internal/base/file.h"
#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/core/manifest.h"
#include "internal/plat/desktop_entry.h"
#include "internal/plat/machine.h"
#include "internal/plat/uninstall_entry.h"
#include "internal/plat/user_dirs.h"

namespace bl {

namespace {

// Empty when there is no applications folder.
std::string entryFile() {
  const std::string apps = ApplicationsDir();
  return apps.empty() ? "" : Join(apps, kUninstallEntryFile);
}

// The entry is read long after this process has gone, so a relative root is made absolute before
// it is written or compared; if that fails, the root is used as given.
std::string absoluteRoot(const Layout& l) { return AbsolutePath(l.Root).value_or(l.Root); }

}  // namespace

// One argument list feeds both the entry's own command and UninstallString, and the quiet form is
// a copy with --silent added, so the three cannot drift apart.
std::string LinuxUninstallEntryText(const std::string& root, const std::string& exe, const UninstallInfo& info) {
  const std::vector<std::string> uninstall{exe, "uninstall", "--root", root};
  std::vector<std::string> quiet = uninstall;
  quiet.push_back("--silent");
  DesktopEntry e{"Uninstall Brightledge EPOS",
                 "Removes Brightledge EPOS from this computer; the till's data and backups are kept",
                 uninstall,
                 "",
                 /*terminal=*/true,
                 {
                     {"X-Brightledge-DisplayName", kProduct},
                     {"X-Brightledge-DisplayVersion", info.version},
                     {"X-Brightledge-ReleaseId", info.release},
                     {"X-Brightledge-Publisher", kPublisher},
                     {"X-Brightledge-InstallLocation", root},
                     {"X-Brightledge-EstimatedSize", std::to_string(info.sizeKB)},
                     {"X-Brightledge-UninstallString", ExecLine(uninstall)},
                     {"X-Brightledge-QuietUninstallString", ExecLine(quiet)},
                 }};
  return DesktopEntryText(e);
}

Result<void> Posix::WriteUninstallEntry(const Layout& given, const UninstallInfo& info) {
  const std::string file = entryFile();
  // Only writing fails without an applications folder; backup then records that there was no
  // entry, and restore does nothing.
  if (file.empty()) return Fail("could not find the applications folder");
  const Layout l{absoluteRoot(given)};
  if (auto made = MkdirAll(Dir(file)); !made) return made;
  return AtomicWrite(file, LinuxUninstallEntryText(l.Root, l.LauncherPath(LauncherExe()), info), 0644);
}

Result<void> Posix::BackupUninstallEntry(const std::string& folder) {
  const std::string file = entryFile();
  // The null is written out, not left out: restore takes it as an order to remove the entry,
  // whereas a folder with no save leaves the entry alone.
  if (file.empty() || !Exists(file)) return WriteEntrySave(folder, nullptr);
  auto text = ReadAll(file);
  if (!text) return Fail(text.error());
  Json entry = Json::object();
  entry["desktopEntry"] = *text;
  return WriteEntrySave(folder, entry);
}

Result<void> Posix::RestoreUninstallEntry(const std::string& folder) {
  auto save = ReadEntrySave(folder);
  if (!save) return Fail(save.error());
  const std::string file = entryFile();
  if (!save->saved || file.empty()) return Ok();
  if (save->entry.is_null()) {
    (void)RemoveFile(file);
    // Success is judged by the file being gone, so an entry that was already missing is no error.
    return Exists(file) ? Fail("could not remove " + Quote(file)) : Ok();
  }
  // An entry of another shape, such as the value list saved on Windows, ends in the error below
  // before the present entry is touched.
  const Json* text = save->entry.is_object() && save->entry.contains("desktopEntry") ? &save->entry.at("desktopEntry")
                                                                                    : nullptr;
  if (!text || !text->is_string()) return Fail(Join(folder, kUninstallSaveFile) + ": no desktop entry");
  if (auto made = MkdirAll(Dir(file)); !made) return made;
  return AtomicWrite(file, text->get<std::string>(), 0644);
}

// False when there is no entry or it names another root; an entry without an InstallLocation line
// counts as this root's.
Result<bool> UninstallEntryNames(const Layout& l) {
  const std::string file = entryFile();
  if (file.empty() || !Exists(file)) return false;
  auto text = ReadAll(file);
  if (!text) return Fail(text.error());
  // The leading newline ties the match to the start of a line, so the same words inside another
  // value are not taken for the key.
  const std::string key = "\nX-Brightledge-InstallLocation=";
  if (size_t at = text->find(key); at != std::string::npos) {
    size_t from = at + key.size(), to = text->find('\n', from);
    // The root is put through DesktopValue to compare it in the form the file holds. On a last
    // line without a newline, `to` is npos and substr stops at the end of the text.
    if (text->substr(from, to - from) != DesktopValue(absoluteRoot(l))) return false;
  }
  return true;
}

Result<void> Posix::RemoveUninstallEntry(const Layout& l) {
  auto names = UninstallEntryNames(l);
  if (!names) return Fail(names.error());
  // Another root's entry, or none, is left as it is and reported as success.
  return *names ? RemoveFile(entryFile()) : Ok();
}

}  // namespace bl
