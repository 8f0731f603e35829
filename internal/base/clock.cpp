/*
 * Turns wall-clock moments into text stamps and reads RFC 3339 text back into moments. The stamps
 * to the second cut the moment to a time_t, split it with LocalParts or UTCParts, which each
 * system defines for itself, and print the parts through one shared helper. LocalRFC3339 also
 * works out the zone offset by comparing the local parts with the real moment. ParseRFC3339 and
 * RFC3339Nano use the chrono calendar instead, so they depend on no time zone setting. Nothing
 * here keeps state between calls.
 */
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "internal/base/clock.h"
#include "internal/base/clock.h"

namespace bl {

namespace chr = std::chrono;

namespace {

std::time_t seconds(Clock::time_point t) {
  return std::time_t(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first to round down: -1 becomes
  // -400 / 400 = -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // Day of the March-based year, from 0: 1 March gives 2 / 5 = 0, 1 April gives 155 / 5 = 31.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 moves day zero from 0000-03-01 to 1970-01-01. For that
  // date era is 4 and doe 135080: 584388 + 135080 - 719468 = 0.
  return era * 146097 + int64_t(doe) - 719468;
}

// The parts read as if they were UTC: their distance from the real UTC moment is the zone
// offset, on either system (Windows has no tm_gmtoff).
int64_t asUTCSeconds(const std::tm& p) {
  return daysFromCivil(p.tm_year + 1900, unsigned(p.tm_mon + 1), unsigned(p.tm_mday)) * 86400 + p.tm_hour * 3600 +
         p.tm_min * 60 + p.tm_sec;
}

std::string format(const char* fmt, const std::tm& p) {
  char buf[48];
  // Each fmt must take exactly six ints in this order; tm counts years from 1900 and months from
  // 0.
  std::snprintf(buf, sizeof buf, fmt, p.tm_year + 1900, p.tm_mon + 1, p.tm_mday, p.tm_hour, p.tm_min, p.tm_sec);
  return buf;
}

}  // namespace

std::string UTCStamp(Clock::time_point t) { return format("%04d-%02d-%02dT%02d:%02d:%02dZ", UTCParts(seconds(t))); }

std::string LocalLogStamp(Clock::time_point t) {
  return format("%04d-%02d-%02d %02d:%02d:%02d", LocalParts(seconds(t)));
}

std::string LocalRunStamp(Clock::time_point t) { return format("%04d%02d%02d-%02d%02d%02d", LocalParts(seconds(t))); }

std::string LocalRFC3339(Clock::time_point t) {
  const std::time_t s = seconds(t);
  const std::tm local = LocalParts(s);
  std::string out = format("%04d-%02d-%02dT%02d:%02d:%02d", local);
  // For 15:03:11 local at 14:03:11 UTC this is 3600, written +01:00; -12600 gives 210 minutes,
  // written -03:30.
  const int64_t offset = asUTCSeconds(local) - int64_t(s);
  if (offset == 0) return out + "Z";
  const int64_t mins = std::llabs(offset) / 60;
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', int(mins / 60), int(mins % 60));
  return out + zone;
}

namespace {

// Reads exactly `n` decimal digits at `pos`.
bool digits(std::string_view s, size_t& pos, size_t n, int& out) {
  // On failure pos stays where it was, but out may already be overwritten.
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

std::optional<Clock::time_point> ParseRFC3339(std::string_view s) {
  size_t pos = 0;
  int y, mo, d, h, mi, se;
  // The checks run left to right and each one moves pos on, so their order is the grammar.
  if (!digits(s, pos, 4, y) || !expect(s, pos, '-') || !digits(s, pos, 2, mo) || !expect(s, pos, '-') ||
      !digits(s, pos, 2, d) || !expect(s, pos, 'T', 't') || !digits(s, pos, 2, h) || !expect(s, pos, ':') ||
      !digits(s, pos, 2, mi) || !expect(s, pos, ':') || !digits(s, pos, 2, se))
    return std::nullopt;
  chr::year_month_day ymd{chr::year(y), chr::month(static_cast<unsigned>(mo)), chr::day(static_cast<unsigned>(d))};
  // ok() refuses dates such as 30 February; hour 24 and a leap second written as 60 are refused
  // too.
  if (!ymd.ok() || h > 23 || mi > 59 || se > 59) return std::nullopt;
  chr::nanoseconds frac{0};
  if (pos < s.size() && s[pos] == '.') {
    pos++;
    size_t start = pos;
    int64_t ns = 0;
    int scale = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits after the ninth are read but dropped, which also keeps ns from overflowing.
      if (scale < 9) {
        ns = ns * 10 + (s[pos] - '0');
        scale++;
      }
      pos++;
    }
    if (pos == start) return std::nullopt;
    // Pads to nanoseconds: ".5" leaves ns = 5 and scale = 1, and eight more zeros make 500000000.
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
  // Anything left after the zone, even a space, makes the text invalid.
  if (pos != s.size()) return std::nullopt;
  // The offset is subtracted to reach UTC: 10:15:02+01:00 becomes 09:15:02.
  auto t = chr::sys_days(ymd) + chr::hours(h) + chr::minutes(mi) + chr::seconds(se) + frac - offset;
  return chr::time_point_cast<Clock::duration>(t);
}

std::string RFC3339Nano(Clock::time_point t) {
  // Rounding down rather than towards zero keeps the fraction non-negative before 1970: half a
  // second before the epoch is second -1 plus .5.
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
    // ns is above zero, so a non-zero digit stops the trimming before the point.
    std::string frac = buf;
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  return out + "Z";
}

}  // namespace bl
