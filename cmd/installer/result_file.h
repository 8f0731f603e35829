// The result file, data\logs\install-result.json: what one installer run did, for deployment
// tools, which see nothing else of a silent run but its exit status.
//
// Written whole (AtomicWrite, indented) at the end of every run that reached the engine with
// a root, check-only and failed runs included; a declined confirmation writes none. Keys
// (a reader must ignore keys it does not know; none is ever removed or changes meaning):
//   "exitCode"       the program's exit status (0 or 1)
//   "mode"           "new", "upgrade", "repair" or "update-from-older-folder"; "" when the run
//                    ended before it could tell (a damaged installer)
//   "checkOnly"      true for a -check run
//   "outcome"        "installed", "checked", "check-failed", "not-installed" (failed, nothing
//                    changed), "rolled-back" (failed, the previous version runs again) or
//                    "rollback-incomplete" (failed, and the backup could not all be put back)
//   "releaseBefore"  the release current.json named when the run began; null when none
//   "releaseAfter"   the release current.json names at its end; null when none
//   "appVersion"     the app version this installer carries
//   "release"        the release id this installer carries
//   "rolledBack"     a rollback ran
//   "restored"       and it put everything back
//   "message"        the sentence shown to staff
//   "error"          the technical error, as in the log after "ERROR"; "" on success
//   "warnings"       the notes of the run, as shown to staff
//   "backup"         this run's backup folder; "" when none was made
//   "startedAt", "endedAt"  UTC, RFC 3339
//   "log"            the full path of install.log
#pragma once

#include <optional>
#include <string>

#include "internal/base/clock.h"
#include "internal/base/result.h"
#include "internal/engine/install.h"

namespace bl::installer {

struct RunRecord {
  int exitCode = 0;
  bool checkOnly = false;
  std::optional<std::string> releaseBefore, releaseAfter;
  Clock::time_point started, ended;
  engine::Result result;
};

// The release that root's current.json names; none when it is absent or unusable.
std::optional<std::string> InstalledRelease(const std::string& root);

std::string EncodeRunRecord(const RunRecord& r);

// Writes the record under `root` (the run's root).
Result<void> WriteRunRecord(const std::string& root, const RunRecord& r);

}  // namespace bl::installer
