// Putting the root back the way it was, from the journal, the backup it names and the older
// till as the platform reports it, and from nothing else of the failed run, so that a run
// that failed and a run that was cut off are undone alike. Best effort: every sub-step is
// tried; each problem is logged and keeps the journal on disk for the next run to try again.
#include <algorithm>

#include "internal/base/abspath.h"
#include "internal/base/atomic.h"
#include "internal/base/fsutil.h"
#include "internal/base/json.h"
#include "internal/base/path.h"
#include "internal/base/walk.h"
#include "internal/engine/run.h"

namespace bl {

namespace {

// Copies every file of `from` (a folder of the backup) that is missing or different under
// `to` back into place. Files under `to` that the backup does not hold are left alone;
// entries of the backup that cannot be read are passed over. Each failed copy is reported
// through `problem` with its path relative to `from`.
void restoreTree(const std::string& from, const std::string& to,
                 const std::function<void(const std::string& rel, const Error&)>& problem) {
  if (!IsDir(from)) return;
  (void)Walk(
      from,
      [&](const WalkEntry& e) -> Result<bool> {
        if (e.kind == EntryKind::Folder) return true;
        const std::string dst = Join(to, FromSlash(e.rel));
        if (SameBytes(e.path, dst)) return true;
        if (auto ok = CopyFile(e.path, dst); !ok) problem(e.rel, ok.error());
        return true;
      },
      WalkOptions{.passOverUnreadable = true});
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

bool run::rollback() {
  const Journal& j = *journal;
  bool restored = true;
  auto problem = [&](const std::string& what, const Error& err) {
    log->Printf("ROLLBACK problem: %s: %s", what.c_str(), err.Text().c_str());
    restored = false;
  };

  log->Printf("ROLLBACK begins (mode %s, backup %s)", j.Mode.c_str(), j.BackupDir.c_str());
  // Stopping and testing use the failed run's own values.
  const int jport = j.Port != 0 ? j.Port : kDefaultPort;
  (void)stopAll(jport, j.Profile);

  const bool backupUsable = !j.BackupDir.empty() && Exists(Join(j.BackupDir, "BACKUP.json"));
  const std::string newDir = layout.Release(j.NewRelease);
  // A backup folder that never became complete is no backup, and on a full disk it may be
  // what filled it. Its copies go before anything is written back; its saved shortcuts stay
  // until the rollback is over, as the only record of the entries a migration replaces.
  const bool ownFolder = !j.BackupDir.empty() && Dir(j.BackupDir) == layout.Backups();
  if (!backupUsable && ownFolder)
    if (auto names = ListDir(j.BackupDir))
      for (const auto& n : *names)
        if (n != "shortcuts") (void)RemoveAll(Join(j.BackupDir, n), opts.timing.removals);

  if (j.Prev) {
    const Current& prev = *j.Prev;
    // Space first: the staging folder, a release that never went live and a half-written
    // launcher are what a full disk was filled with, and the writes below need room.
    if (j.NewRelease != prev.Release) (void)RemoveAll(newDir, opts.timing.removals);
    (void)RemoveAll(newDir + ".staging", opts.timing.removals);
    (void)RemoveFile(launcherTemp());
    if (backupUsable) {
      restoreTree(Join(j.BackupDir, "data"), layout.Data(),
                  [&](const std::string& rel, const Error& e) { problem("restore " + rel, e); });
      restoreTree(Join(j.BackupDir, "bin"), layout.Bin(),
                  [&](const std::string&, const Error& e) { problem("restore launcher", e); });
      // A backup made before such copies were left out may hold one.
      (void)RemoveFile(launcherTemp());
      // Bytes that are already in place are not written again: a record that never changed
      // cannot fail to be put back.
      if (auto bytes = ReadAll(Join(j.BackupDir, "current.json"))) {
        auto now = ReadAll(layout.CurrentFile());
        if (!now || *now != *bytes)
          if (auto ok = AtomicWrite(layout.CurrentFile(), *bytes, 0644, opts.timing.renames); !ok)
            problem("restore current.json", ok.error());
      }
      if (auto ok = plat.RestoreShortcuts(Join(j.BackupDir, "shortcuts")); !ok)
        problem("restore shortcuts", ok.error());
      if (auto ok = plat.RestoreUninstallEntry(Join(j.BackupDir, "shortcuts")); !ok)
        problem("restore the uninstall entry", ok.error());
    } else {
      // The run stopped before its backup was complete, so it had not switched yet. The
      // record is written back only when current.json no longer says the same, so that an
      // untouched file keeps its bytes.
      auto now = ReadCurrent(layout.Root);
      bool same = now && DumpCompact(CurrentJson(*now)) == DumpCompact(CurrentJson(prev));
      if (!same) (void)AtomicWrite(layout.CurrentFile(), DumpCompact(CurrentJson(prev)), 0644, opts.timing.renames);
    }

    if (auto ok = plat.StartService(layout); !ok) {
      problem("restart previous version", ok.error());
    } else {
      std::vector<FileEntry> prevFiles;
      if (auto text = ReadAll(Join(layout.Release(prev.Release), "RELEASE.json")))
        if (auto m = DecodeManifest(*text)) prevFiles = FilesFor(*m, plat.Arch());
      // The previous version serves the port of its own state.json, which is back in place
      // by now; the failed run's port (an -port given for it, say) may belong to another
      // program altogether.
      const int servedPort = ReadState(layout.Root).state.Port;
      const int checkPort = servedPort != 0 ? servedPort : kDefaultPort;
      if (auto ok = healthCheck(prevFiles, prev.Release, checkPort, opts.timing.rollbackHealth); !ok)
        problem("previous version health check", ok.error());
      else
        log->Printf("ROLLBACK: previous version %s is running and healthy", prev.Release.c_str());
    }
  } else {
    // Undo a new installation (or a migration from an older folder).
    (void)RemoveFile(layout.CurrentFile());
    (void)RemoveAll(newDir, opts.timing.removals);
    (void)RemoveAll(newDir + ".staging", opts.timing.removals);
    (void)RemoveAll(layout.Bin(), opts.timing.removals);
    if (!j.RootExisted) (void)RemoveFile(layout.Releases());  // only when empty

    // What the run created in data/ goes; the install log, the hand-over folder, the
    // browser's saved data and every entry that was there before the run stay. Files that
    // were there before and that the run changed come back from the backup.
    if (auto names = ListDir(layout.Data())) {
      for (const auto& n : *names) {
        if (n == "logs" || n == "run" || startsWith(n, "browser-profile")) continue;
        if (std::find(j.DataBefore.begin(), j.DataBefore.end(), n) != j.DataBefore.end()) continue;
        (void)RemoveAll(Join(layout.Data(), n), opts.timing.removals);
      }
    }
    if (backupUsable)
      restoreTree(Join(j.BackupDir, "data"), layout.Data(),
                  [&](const std::string& rel, const Error& e) { problem("restore " + rel, e); });

    auto shortcuts = plat.RestoreShortcuts(Join(j.BackupDir, "shortcuts"));
    if (!shortcuts && backupUsable) problem("restore shortcuts", shortcuts.error());
    // A backup cut off before it saved the entry leaves a save that restores nothing: the
    // run had not switched, so the entry is as it was.
    auto entry = plat.RestoreUninstallEntry(Join(j.BackupDir, "shortcuts"));
    if (!entry && backupUsable) problem("restore the uninstall entry", entry.error());

    if (!j.LegacyDir.empty()) {
      std::optional<LegacyInstall> older = legacy;
      if (!older) older = LegacyInstall{j.LegacyDir, "", "", "", ""};
      if (auto ok = plat.RestartLegacy(older); !ok) problem("restart the older till", ok.error());
    }
  }

  if (restored) {
    if (!backupUsable && ownFolder) (void)RemoveAll(j.BackupDir, opts.timing.removals);
    (void)RemoveFile(layout.JournalFile());
    log->Printf("ROLLBACK complete");
  }
  return restored;
}

Result<Journal> run::decodeJournal(std::string_view text) const {
  auto j = DecodeJournal(text);
  if (!j) return j;
  // The rollback restores files from the backup folder and hands its shortcuts to the
  // platform: only a folder inside this root's backups is taken.
  // Compared by the folders' own spellings: the run that wrote the journal may have reached
  // the root another way (a link, a relative path), and a link inside backups must not lead
  // out of it.
  const std::string dir = CanonicalPath(j->BackupDir).value_or(j->BackupDir);
  if (!IsUnder(CanonicalPath(layout.Backups()).value_or(layout.Backups()), dir))
    return Fail("journal: backupDir " + Quote(j->BackupDir) + " is not a backup of this root");
  return j;
}

void run::recoverInterrupted() {
  auto text = ReadAll(layout.JournalFile());
  if (!text) return;
  auto j = decodeJournal(*text);
  if (!j) {
    (void)RemoveFile(layout.JournalFile());
    return;
  }
  journal = std::move(*j);
  if (!journal->LegacyDir.empty()) legacy = plat.FindLegacy();
  log->Printf("RECOVERY: a previous %s was interrupted (%s). Rolling back first.", journal->Mode.c_str(),
              journal->Stamp.c_str());
  (void)rollback();
}

}  // namespace bl
