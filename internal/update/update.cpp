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
  if (!d.ok() || p.From.empty() || p.To.empty()) return std::nullopt;
  if (p.VerifySeconds < 1) p.VerifySeconds = kDefaultVerifySeconds;
  return p;
}

std::optional<Pending> ReadPending(const std::string& root) {
  auto text = ReadAll(Layout{root}.PendingFile());
  if (!text) return std::nullopt;
  return DecodePending(*text);
}

void ClearPending(const std::string& root) { (void)RemoveFile(Layout{root}.PendingFile()); }

namespace {

// Reads exactly `n` decimal digits at `pos`.
bool digits(std::string_view s, size_t& pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = 0; i < n; i++) {
    char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += n;
  return true;
}

bool expect(std::string_view s, size_t& pos, char a, char b = 0) {
  if (pos >= s.size() || (s[pos] != a && (b == 0 || s[pos] != b))) return false;
  pos++;
  return true;
}

}  // namespace

std::optional<SysTime> ParseRFC3339(std::string_view s) {
  size_t pos = 0;
  int y, mo, d, h, mi, se;
  if (!digits(s, pos, 4, y) || !expect(s, pos, '-') || !digits(s, pos, 2, mo) || !expect(s, pos, '-') ||
      !digits(s, pos, 2, d) || !expect(s, pos, 'T', 't') || !digits(s, pos, 2, h) || !expect(s, pos, ':') ||
      !digits(s, pos, 2, mi) || !expect(s, pos, ':') || !digits(s, pos, 2, se))
    return std::nullopt;
  chr::year_month_day ymd{chr::year(y), chr::month(static_cast<unsigned>(mo)), chr::day(static_cast<unsigned>(d))};
  if (!ymd.ok() || h > 23 || mi > 59 || se > 59) return std::nullopt;
  chr::nanoseconds frac{0};
  if (pos < s.size() && s[pos] == '.') {
    pos++;
    size_t start = pos;
    int64_t ns = 0;
    int scale = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (scale < 9) {
        ns = ns * 10 + (s[pos] - '0');
        scale++;
      }
      pos++;
    }
    if (pos == start) return std::nullopt;
    for (; scale < 9; scale++) ns *= 10;
    frac = chr::nanoseconds(ns);
  }
  chr::minutes offset{0};
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    pos++;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    bool minus = s[pos] == '-';
    pos++;
    int oh, om;
    if (!digits(s, pos, 2, oh) || !expect(s, pos, ':') || !digits(s, pos, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    offset = chr::minutes(oh * 60 + om);
    if (minus) offset = -offset;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  auto t = chr::sys_days(ymd) + chr::hours(h) + chr::minutes(mi) + chr::seconds(se) + frac - offset;
  return chr::time_point_cast<SysTime::duration>(t);
}

std::string RFC3339Nano(SysTime t) {
  auto secs = chr::floor<chr::seconds>(t);
  auto days = chr::floor<chr::days>(secs);
  chr::year_month_day ymd{days};
  chr::hh_mm_ss<chr::seconds> hms{secs - days};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  std::string out = buf;
  auto ns = chr::duration_cast<chr::nanoseconds>(t - secs).count();
  if (ns > 0) {
    std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(ns));
    std::string frac = buf;
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  return out + "Z";
}

SysTime Deadline(const Pending& p, SysTime now) {
  SysTime start = ParseRFC3339(p.StartedAt).value_or(now);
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

void WriteResult(const std::string& root, UpdateResult r) {
  r.At = RFC3339Nano(chr::system_clock::now());
  (void)AtomicWrite(Layout{root}.ResultFile(), EncodeResult(r), 0644);
}

}  // namespace bl
