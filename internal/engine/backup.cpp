// Steps 2 to 4: make the root safe to change. Step 2 records the run in its journal before
// anything else is touched; step 3 stops whatever could hold files or the port; step 4
// copies everything a rollback needs into backups/<stamp> and checks every copy.
#include <chrono>
#include <map>
#include <thread>

#include "internal/base/atomic.h"
#include "internal/base/fsutil.h"
#include "internal/base/json.h"
#include "internal/base/path.h"
#include "internal/base/sha256.h"
#include "internal/base/walk.h"
#include "internal/core/footprint.h"
#include "internal/engine/run.h"

namespace bl {

namespace {

void sleepFor(std::chrono::milliseconds d) {
  if (d.count() > 0) std::this_thread::sleep_for(d);
}

// The browser-profile parts worth keeping: the till's saved data, not the browser's caches.
constexpr const char* kProfileParts[] = {"Default/IndexedDB", "Default/Local Storage", "Default/Session Storage",
                                         "Default/Service Worker/Database"};

// Top-level folders of data/ that the backup leaves out: hand-over files, logs and the
// browser's own profile (its valuable parts are saved separately).
bool skippedDataFolder(const WalkEntry& e) {
  return e.kind == EntryKind::Folder && (e.rel == "run" || e.rel == "logs" || e.rel == "browser-profile");
}

using Digests = std::map<std::string, std::string>;  // key in the backup -> SHA-256 of the copy

// A tree copied with CopyTree and checked file by file: the copy's digest must be readable
// (else that error) and equal the source's (an unreadable source counts as a difference).
Result<void> copyChecked(const std::string& src, const std::string& dst, const std::string& prefix, Digests& out,
                         FlushLater* later = nullptr) {
  CopyTreeResult copied = CopyTree(src, dst, later);
  if (copied.err) return Fail(*copied.err);
  for (const auto& rel : copied.copied) {
    auto copy = SHA256File(Join(dst, FromSlash(rel)));
    if (!copy) return Fail(copy.error());
    auto orig = SHA256File(Join(src, FromSlash(rel)));
    if (!orig || *orig != *copy) return Fail("backup copy of " + rel + " differs");
    out[prefix + rel] = *copy;
  }
  return Ok();
}

}  // namespace

Result<void> run::prepare() {
  step("Getting ready to protect your settings");

  // The stamp names this run's backup folder. Two runs within one second would share (and
  // mix) one backup folder, so a stamp whose folder exists already is taken again once the
  // clock has moved on.
  auto takeStamp = [&] { return opts.probes.runStamp ? opts.probes.runStamp() : LocalRunStamp(); };
  std::string stamp = takeStamp();
  for (int i = 0; i < opts.timing.stampPolls && Exists(Join(layout.Backups(), stamp)); ++i) {
    sleepFor(opts.timing.stampPollEvery);
    stamp = takeStamp();
  }
  const bool rootExisted = Exists(layout.Releases()) || Exists(layout.CurrentFile());

  const std::string id = ReleaseID(manifest);
  Journal j;
  j.Stamp = stamp;
  j.Mode = engine::ModeText(mode);
  j.NewRelease = id;
  j.Prev = installed;
  if (legacy) j.LegacyDir = legacy->Dir;
  j.RootExisted = rootExisted;
  j.Profile = profile;
  j.Port = port;
  if (IsDir(layout.Data())) {
    auto names = ListDir(layout.Data());
    if (!names) return Fail(pe("The installer could not prepare its working folder.", names.error()));
    j.DataBefore = std::move(*names);
  }

  if (auto made = MkdirAll(layout.Run()); !made)
    return Fail(pe("The installer could not prepare its working folder.", made.error()));

  if (Exists(layout.Release(id))) {
    if (installed && installed->Release == id && releaseIntact(id)) {
      detail("The installed copy is intact.");
    } else {
      // Never overwrite a folder that is there already: a damaged installed copy stays as
      // it is, and so does a folder of the same name that is not the installed one.
      j.NewRelease = id + "-r" + stamp;
    }
  }

  j.BackupDir = Join(layout.Backups(), stamp);
  res.BackupDir = j.BackupDir;
  const bool backupFolderExisted = Exists(j.BackupDir);
  if (auto made = MkdirAll(j.BackupDir); !made)
    return Fail(pe("The installer could not create a backup folder.", made.error()));

  if (auto written = AtomicWrite(layout.JournalFile(), EncodeJournal(j), 0644, opts.timing.renames); !written) {
    // Without a journal no rollback will ever look at the empty folder: it goes now.
    if (!backupFolderExisted) (void)RemoveAll(j.BackupDir, opts.timing.removals);
    return Fail(pe("The installer could not record what it is about to do.", written.error()));
  }
  newRelease = j.NewRelease;
  journal = std::move(j);
  return Ok();
}

StopReport run::stopAll(int p, const std::string& prof) {
  return StopAll(plat, layout, p, prof, legacy, opts.timing, opts.probes);
}

Result<void> run::closeTill() {
  step("Closing the till and the print bridge safely");
  StopReport rep = stopAll(port, profile);
  // A supervisor that outlived its stop request and being ended by force would restart the
  // bridge under the installer's hands: that is a failed stop, whatever the port says.
  if (rep.lockStillHeld)
    return Fail(pe("The till or print bridge could not be closed. Please close Brightledge EPOS and try again.",
                   Error::New("the background service is still running after it was ended")));
  if (!rep.portFree)
    return Fail(pe("Something else on this computer is using the till's connection (number " + std::to_string(port) +
                       "). Please restart the computer and try again.",
                   Error::New("port busy")));
  return Ok();
}

Result<void> run::backup(const std::string& dir) {
  Digests files;
  // The copies need to be on disk only before BACKUP.json, which says the backup is whole:
  // they are flushed together just before it. (The browser parts, whose failures are only
  // warned about, are flushed as they are copied.)
  FlushLater later;

  // The venue's data, file by file, each copy checked against its source.
  if (IsDir(layout.Data())) {
    const std::string dst = Join(dir, "data");
    auto walked = Walk(layout.Data(), [&](const WalkEntry& e) -> Result<bool> {
      if (e.kind == EntryKind::Folder) return !skippedDataFolder(e);
      if (e.kind != EntryKind::File) return false;
      const std::string copy = Join(dst, FromSlash(e.rel));
      if (auto ok = CopyFile(e.path, copy, &later); !ok) return Fail(ok.error());
      // As for the other parts: an unreadable copy is that error, an unreadable source a
      // difference. A backup that cannot be proved is no backup.
      auto copySum = SHA256File(copy);
      if (!copySum) return Fail(copySum.error());
      auto srcSum = SHA256File(e.path);
      if (!srcSum || *srcSum != *copySum) return Fail("backup copy of " + e.rel + " differs");
      files["data/" + e.rel] = *copySum;
      return true;
    });
    if (!walked) return walked;
  }

  if (IsDir(layout.Bin()))
    if (auto ok = copyChecked(layout.Bin(), Join(dir, "bin"), "bin/", files, &later); !ok) return ok;

  if (Exists(layout.CurrentFile())) {
    const std::string copy = Join(dir, "current.json");
    if (auto ok = CopyFile(layout.CurrentFile(), copy, &later); !ok) return ok;
    auto sum = SHA256File(copy);
    if (!sum) return Fail(sum.error());
    files["current.json"] = *sum;
  }

  if (legacy)
    if (auto ok = copyChecked(legacy->Dir, Join(dir, "older-till-folder"), "older-till-folder/", files, &later); !ok)
      return ok;

  for (const char* part : kProfileParts) {
    const std::string src = Join(profile, FromSlash(part));
    if (!IsDir(src)) continue;
    Digests partFiles;
    if (auto ok =
            copyChecked(src, Join(dir, "browser", FromSlash(part)), "browser/" + std::string(part) + "/", partFiles);
        !ok) {
      warn("Part of the saved browser data could not be backed up: " + std::string(part));
      continue;
    }
    files.insert(partFiles.begin(), partFiles.end());
  }

  const std::string shortcuts = Join(dir, "shortcuts");
  if (auto ok = MkdirAll(shortcuts); !ok) return ok;
  if (auto ok = plat.BackupShortcuts(shortcuts); !ok) return ok;
  if (auto ok = plat.BackupUninstallEntry(shortcuts); !ok) return ok;

  if (auto ok = later.FlushAll(); !ok) return ok;
  // Written last: its presence is what marks the backup complete and checked.
  Json desc = Json::object();
  desc["created"] = LocalRFC3339();
  Json list = Json::object();
  for (const auto& [k, v] : files) list[k] = v;  // std::map: ascending byte order
  desc["files"] = std::move(list);
  desc["mode"] = engine::ModeText(mode);
  return AtomicWrite(Join(dir, "BACKUP.json"), DumpIndented(desc), 0644, opts.timing.renames);
}

Result<void> run::makeBackup() {
  step("Making a backup of everything first");
  // A launcher copy that an earlier run left half-written is no part of the launcher: it is
  // neither kept in the backup nor left to take up space.
  (void)RemoveFile(launcherTemp());
  if (auto ok = backup(journal->BackupDir); !ok)
    return Fail(pe("The backup could not be completed, so nothing was changed.", ok.error()));
  detail("Backup saved and checked: " + journal->BackupDir);
  return Ok();
}

// An estimate for the free-space check, not a proof: what cannot be read counts for nothing.
uint64_t run::backupBytes() const {
  const std::string temp = launcherTemp();
  uint64_t total = BytesUnder(layout.Data(), skippedDataFolder);
  total += BytesUnder(layout.Bin(), [&](const WalkEntry& e) { return e.path == temp; });
  if (auto size = FileSize(layout.CurrentFile())) total += static_cast<uint64_t>(*size);
  if (legacy) total += BytesUnder(legacy->Dir);
  for (const char* part : kProfileParts) total += BytesUnder(Join(profile, FromSlash(part)));
  return total;
}

bool run::releaseIntact(const std::string& release) {
  std::map<std::string, std::string> want;
  for (const auto& e : files) want[e.Path] = e.SHA256;
  return CompareTrees(layout.Release(release), want).has_value();
}

}  // namespace bl
