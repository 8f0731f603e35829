// The online-update hand-over between the print bridge's updater and the supervisor.
//
// The updater prepares a release, writes the trial record data/run/update-pending.json and then
// switches current.json; the supervisor starts the new release, tests it live and writes the
// outcome to data/run/update-result.json. This file owns both formats, the rollback of a failed
// trial (RollbackUpdate), the pruning of old releases after a passed one (PruneReleases), and
// ReleaseDir, which names the live release before each start of the bridge. Only the launcher
// uses it; the trial itself runs inside the supervisor's loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "internal/base/clock.h"
#include "internal/base/json.h"
#include "internal/base/result.h"
#include "internal/core/records.h"

namespace bl {

// The trial record, written by the updater (indented JSON, keys in this order).
struct Pending {
  std::string From;         // "from": release id live before the switch; never empty once read
  std::string To;           // "to": release id switched to, the one on trial; never empty once read
  std::string FromVersion;  // "fromVersion"
  std::string ToVersion;    // "toVersion"
  std::string BackupDir;    // "backupDir": absolute path of root/backups/YYYYMMDD-hhmmss
  std::string StartedAt;    // "startedAt": RFC 3339 (the updater writes UTC with milliseconds)
  int32_t Port = 0;         // "port": informational; the supervisor takes the port from state.json
  int32_t VerifySeconds = 0;  // "verifySeconds": below 1 is read as 40
};

// The outcome the supervisor hands back to the updater.
struct UpdateResult {
  bool OK = false;          // "ok": the new release passed and stays
  bool RolledBack = false;  // "rolledBack"
  std::string From;         // "from"
  std::string To;           // "to"
  std::string FromVersion;  // "fromVersion"
  std::string ToVersion;    // "toVersion"
  std::string Message;      // "message": one sentence for venue staff
  std::string At;           // "at": set by WriteResult
};

// A verifySeconds below 1 reads as this.
inline constexpr int32_t kDefaultVerifySeconds = 40;

// The messages of the outcomes.
std::string PassedMessage(const std::string& toVersion);  // "Updated to version <v>. The new ..."
extern const char* const kRolledBackMessage;               // rollback without problem
// The previous release was put back but a data file was not: the prefix, then the error's text.
extern const char* const kDataFileNeedsLookPrefix;
// The rollback stopped before current.json was put back, so the new release stays live: the
// prefix, then the error's text.
extern const char* const kNotPutBackPrefix;

// Reads the trial record. Any read failure, a decoding failure, or an empty from or to gives
// none (the file is left where it is). A verifySeconds below 1 becomes 40.
std::optional<Pending> ReadPending(const std::string& root);
// Decoding alone, as ReadPending does it.
std::optional<Pending> DecodePending(std::string_view text);

// A trial record that is there but gives none with ReadPending would otherwise hold back every
// online update (the updater refuses to start one while a record is there): it is renamed to
// update-pending.json.<local YYYYMMDD-hhmmss>.bad beside itself. Gives the new path; none when
// there is nothing to set aside (no file, or a record that reads); the rename's error.
Result<std::optional<std::string>> SetAsideUnreadablePending(const std::string& root);

// Removes the trial record; failures (an absent file included) are ignored.
void ClearPending(const std::string& root);

// startedAt read as RFC 3339 (fraction of a second accepted) plus verifySeconds. When startedAt
// cannot be read, `now` stands in for it, so such a record never counts as late.
Clock::time_point Deadline(const Pending& p, Clock::time_point now = Clock::now());

// The result as WriteResult writes it: indented, every key present, no final line break.
std::string EncodeResult(const UpdateResult& r);
// Sets At to the present time and replaces data/run/update-result.json (0644). Failures are
// ignored: a result that cannot be written is simply missing for the updater.
void WriteResult(const std::string& root, UpdateResult r);

// The live release: ReadCurrent's error, "unsafe path %q" for a release id that fails SafeRel,
// or the error of reading the release folder's status.
struct LiveRelease {
  std::string dir;
  Current current;
};
Result<LiveRelease> ReleaseDir(const std::string& root);

// What RollbackUpdate got done. `currentRestored` tells whether current.json names the previous
// release again; `err` is the first problem. With currentRestored, an error can only be that of
// a data file that could not be restored (the other files and current.json were still put back).
struct RollbackOutcome {
  bool currentRestored = false;
  std::optional<Error> err;
};

// Puts the previous release and the venue's files back after a failed trial:
//  1. from and to must pass SafeRel; releases/<from> must exist ("the previous version is no
//     longer on this computer"); otherwise nothing is changed;
//  2. each "data/..." entry of BACKUP.json's files (only for a backupDir strictly inside
//     root/backups) whose backup copy still has its digest and differs from the root's file is
//     copied back; the first copy error is kept and the rest still restored;
//  3. current.json becomes the backup's saved copy when that is inside root/backups and decodes
//     as a record naming `from`; otherwise a record of `from` with appVersion and buildSeq from
//     releases/<from>/RELEASE.json (fromVersion and 0 where that cannot be read) and installedAt
//     the time RELEASE.json was last written (empty where that cannot be read); written with
//     AtomicWrite (0644);
//  4. releases/<to> is removed when to differs from from (failure ignored).
RollbackOutcome RollbackUpdate(const std::string& root, const Pending& p);

// Removes every folder in root/releases that is neither the live release nor its previous one
// (from current.json). Files are left; failures ignored; nothing is done without a current.json.
void PruneReleases(const std::string& root);

}  // namespace bl
