// The hand-over records of an online update: the trial record, its deadline, and the result.
#include "internal/update/update.h"

#include <cstdio>

#include "internal/base/atomic.h"
#include "internal/base/fsutil.h"
#include "internal/core/layout.h"

namespace bl {

namespace chr = std::chrono;

const char* const kRolledBackMessage =
    "The update did not pass its checks, so your previous version was put back. Your settings were not changed.";
// Ends in a colon and a space because failTrial appends the rollback error's text directly, as it
// does with the prefix below.
const char* const kDataFileNeedsLookPrefix =
    "The update did not pass its checks and the previous version was put back, but one setting file needs a "
    "look: ";
const char* const kNotPutBackPrefix =
    "The update did not pass its checks, but the previous version could not be put back, so the new version is "
    "still in use: ";

std::string PassedMessage(const std::string& toVersion) {
  return "Updated to version " + toVersion + ". The new version was started and checked.";
}

std::optional<Pending> DecodePending(std::string_view text) {
  auto j = ParseJSON(text);
  if (!j) return std::nullopt;
  Pending p;
  Decoder d(*j, "update-pending.json");
  d.Str("from", p.From)
      .Str("to", p.To)
      .Str("fromVersion", p.FromVersion)
      .Str("toVersion", p.ToVersion)
      .Str("backupDir", p.BackupDir)
      .Str("startedAt", p.StartedAt)
      .Int32("port", p.Port)
      .Int32("verifySeconds", p.VerifySeconds);
  // Both ids are needed later: RollbackUpdate builds release paths from them and compares them
  // with each other.
  if (!d.ok() || p.From.empty() || p.To.empty()) return std::nullopt;
  // Zero or a negative number would put the deadline at or before startedAt.
  if (p.VerifySeconds < 1) p.VerifySeconds = kDefaultVerifySeconds;
  return p;
}

std::optional<Pending> ReadPending(const std::string& root) {
  auto text = ReadAll(Layout{root}.PendingFile());
  if (!text) return std::nullopt;
  return DecodePending(*text);
}

Result<std::optional<std::string>> SetAsideUnreadablePending(const std::string& root) {
  std::string path = Layout{root}.PendingFile();
  auto text = ReadAll(path);
  // Uses the same decoding as ReadPending, so a record that can be used is never moved. A file
  // that cannot be read at all counts as nothing to set aside and stays in place.
  if (!text || DecodePending(*text)) return std::optional<std::string>{};
  std::string aside = path + "." + LocalRunStamp() + ".bad";
  if (auto moved = RenameRetry(path, aside); !moved) return Fail(moved.error());
  return std::optional<std::string>{aside};
}

void ClearPending(const std::string& root) { (void)RemoveFile(Layout{root}.PendingFile()); }

Clock::time_point Deadline(const Pending& p, Clock::time_point now) {
  // A startedAt of 10:00:00 with 40 seconds gives 10:00:40. With an unreadable startedAt the
  // deadline moves with each call, always verifySeconds after that call's `now`.
  Clock::time_point start = ParseRFC3339(p.StartedAt).value_or(now);
  return start + chr::seconds(p.VerifySeconds);
}

std::string EncodeResult(const UpdateResult& r) {
  Json j = Json::object();
  j["ok"] = r.OK;
  j["rolledBack"] = r.RolledBack;
  j["from"] = r.From;
  j["to"] = r.To;
  j["fromVersion"] = r.FromVersion;
  j["toVersion"] = r.ToVersion;
  j["message"] = r.Message;
  j["at"] = r.At;
  return DumpIndented(j);
}

// Takes its own copy, so stamping At leaves the caller's result unchanged. Both ends of a trial
// call this before ClearPending, so an interruption between the two leaves the trial record in
// place.
void WriteResult(const std::string& root, UpdateResult r) {
  r.At = RFC3339Nano(Clock::now());
  (void)AtomicWrite(Layout{root}.ResultFile(), EncodeResult(r), 0644);
}

}  // namespace bl
