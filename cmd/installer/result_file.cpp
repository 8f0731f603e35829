/*
 * Builds the JSON record of one run from the caller's RunRecord and the engine's Result inside it,
 * and writes it under the run's root. The outcome word is derived here from the flags, while most
 * other values are copied as they are. InstalledRelease supplies the before and after values,
 * which the caller must read at the right moments.
 */
#include "cmd/installer/result_file.h"

#include "internal/base/atomic.h"
#include "internal/base/json.h"
#include "internal/core/layout.h"
#include "internal/core/records.h"

namespace bl::installer {

namespace {

// The order of the tests matters: a check run is settled first, so its success never reads as
// "installed". Restored counts only once RolledBack is true.
const char* outcome(const RunRecord& r) {
  const engine::Result& e = r.result;
  if (r.checkOnly) return e.OK ? "checked" : "check-failed";
  if (e.OK) return "installed";
  if (!e.RolledBack) return "not-installed";
  return e.Restored ? "rolled-back" : "rollback-incomplete";
}

// Keeps "no release" apart from an empty string: it becomes null.
Json orNull(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

}  // namespace

std::optional<std::string> InstalledRelease(const std::string& root) {
  auto c = ReadCurrent(root);
  if (!c) return std::nullopt;
  return c->Release;
}

std::string EncodeRunRecord(const RunRecord& r) {
  const engine::Result& e = r.result;
  // A check run's mode carries a "check:" prefix in the engine's Result; here it has a key
  // of its own, so that a tool compares the mode alone.
  std::string mode = e.Mode;
  // rfind from position 0 looks at the start only: "check:new" becomes "new" and "upgrade" stays.
  if (mode.rfind("check:", 0) == 0) mode.erase(0, 6);
  Json j;
  j["exitCode"] = r.exitCode;
  j["mode"] = mode;
  j["checkOnly"] = r.checkOnly;
  j["outcome"] = outcome(r);
  j["releaseBefore"] = orNull(r.releaseBefore);
  j["releaseAfter"] = orNull(r.releaseAfter);
  j["appVersion"] = e.AppVersion;
  j["release"] = e.Release;
  j["rolledBack"] = e.RolledBack;
  j["restored"] = e.Restored;
  j["message"] = e.Plain;
  j["error"] = e.TechError;
  j["warnings"] = e.Warnings;
  j["backup"] = e.BackupDir;
  j["startedAt"] = UTCStamp(r.started);
  j["endedAt"] = UTCStamp(r.ended);
  j["log"] = e.LogFile;
  return DumpIndented(j) + "\n";
}

Result<void> WriteRunRecord(const std::string& root, const RunRecord& r) {
  return AtomicWrite(Layout{root}.InstallResult(), EncodeRunRecord(r));
}

}  // namespace bl::installer
