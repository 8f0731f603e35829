// The live release, the rollback of a failed online update, and the pruning after a passed one.
#include <map>

#include "internal/base/abspath.h"
#include "internal/base/atomic.h"
#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/base/sha256.h"
#include "internal/core/layout.h"
#include "internal/core/manifest.h"
#include "internal/update/update.h"

namespace bl {

Result<LiveRelease> ReleaseDir(const std::string& root) {
  auto cur = ReadCurrent(root);
  if (!cur) return Fail(cur.error());
  if (auto safe = SafeRel(cur->Release); !safe) return Fail(safe.error());
  std::string dir = Layout{root}.Release(cur->Release);
  // Links followed: a release folder may be a link to one elsewhere. An absent folder reads
  // the same on every system.
  if (auto st = FileStatus(dir); !st) {
    auto code = st.error().NotFound() ? std::make_error_code(std::errc::no_such_file_or_directory) : st.error().Code();
    return Fail(Error::FromCode(code, "stat " + dir));
  }
  return LiveRelease{dir, *cur};
}

namespace {

// The root made absolute, so that a root given as a relative path can still be compared with
// the absolute backupDir that the updater records.
std::string absolute(const std::string& p) { return AbsolutePath(p.empty() ? "." : p).value_or(p); }

// The backup folder of the record, when it is one this root made: strictly inside root/backups.
// A folder elsewhere is never read, so a damaged or forged record cannot bring outside files in.
std::optional<std::string> ownBackup(const std::string& root, const Pending& p) {
  if (p.BackupDir.empty()) return std::nullopt;
  std::string backups = absolute(Layout{root}.Backups());
  std::string dir = absolute(p.BackupDir);
  if (!IsUnder(backups, dir)) return std::nullopt;
  return dir;
}

// BACKUP.json's "files": relative path -> digest. Missing or undecodable gives an empty list.
std::map<std::string, std::string> backupList(const std::string& dir) {
  std::map<std::string, std::string> out;
  auto text = ReadAll(Join(dir, "BACKUP.json"));
  if (!text) return out;
  auto j = ParseJSON(*text);
  if (!j || !j->is_object()) return out;
  auto it = j->find("files");
  if (it == j->end() || !it->is_object()) return out;
  for (auto& [rel, digest] : it->items()) {
    if (!digest.is_string()) return {};
    out[rel] = digest.get<std::string>();
  }
  return out;
}

// The bytes for current.json: the backup's saved copy when it is a record of the previous
// release; otherwise a record built from that release's own RELEASE.json, so that the build
// number the updater compares against is the real one (a record with build 0 would make every
// older signed build look like an update). The install time is when RELEASE.json was written,
// which is when that release was put in place.
std::string previousCurrent(const std::string& root, const std::optional<std::string>& backup, const Pending& p) {
  if (backup) {
    if (auto text = ReadAll(Join(*backup, "current.json"))) {
      if (auto j = ParseJSON(*text)) {
        auto c = CurrentFromJson(*j);
        if (c && c->Release == p.From) return *text;
      }
    }
  }
  Current c;
  c.Release = p.From;
  c.AppVersion = p.FromVersion;
  std::string release = Join(Layout{root}.Release(p.From), "RELEASE.json");
  if (auto text = ReadAll(release)) {
    if (auto m = DecodeManifest(*text)) {
      if (!m->AppVersion.empty()) c.AppVersion = m->AppVersion;
      c.BuildSeq = m->BuildSeq;
    }
  }
  if (auto written = ModTime(release)) c.InstalledAt = UTCStamp(*written);
  return DumpCompact(CurrentJson(c));
}

}  // namespace

RollbackOutcome RollbackUpdate(const std::string& root, const Pending& p) {
  RollbackOutcome out;
  Layout l{root};
  for (const std::string* id : {&p.From, &p.To}) {
    if (auto safe = SafeRel(*id); !safe) {
      out.err = safe.error();
      return out;
    }
  }
  if (!Exists(l.Release(p.From))) {
    out.err = Error::New("the previous version is no longer on this computer");
    return out;
  }

  auto backup = ownBackup(root, p);
  if (backup) {
    for (const auto& [rel, digest] : backupList(*backup)) {
      if (rel.rfind("data/", 0) != 0 || !SafeRel(rel)) continue;
      std::string src = Join(*backup, FromSlash(rel));
      std::string dst = Join(root, FromSlash(rel));
      auto have = SHA256File(src);
      if (!have || *have != digest) continue;  // a damaged backup copy is never put back
      if (SameBytes(src, dst)) continue;
      if (auto copied = CopyFile(src, dst); !copied && !out.err) out.err = copied.error();
    }
  }

  if (auto w = AtomicWrite(l.CurrentFile(), previousCurrent(root, backup, p), 0644); !w) {
    out.err = w.error();
    return out;
  }
  out.currentRestored = true;
  if (p.To != p.From) (void)RemoveAll(l.Release(p.To));
  return out;
}

void PruneReleases(const std::string& root) {
  auto cur = ReadCurrent(root);
  if (!cur) return;
  Layout l{root};
  auto names = ListDir(l.Releases());
  if (!names) return;
  for (const auto& name : *names) {
    if (name == cur->Release || name == cur->Previous) continue;
    std::string dir = Join(l.Releases(), name);
    if (IsDir(dir)) (void)RemoveAll(dir);
  }
}

}  // namespace bl
