#include <cstdio>
#include <cstdlib>

#include "internal/base/clock.h"
#include "internal/base/timeparts.h"

namespace bl {

namespace {

std::time_t seconds(Clock::time_point t) {
  return std::time_t(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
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
  const int64_t offset = asUTCSeconds(local) - int64_t(s);
  if (offset == 0) return out + "Z";
  const int64_t mins = std::llabs(offset) / 60;
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', int(mins / 60), int(mins % 60));
  return out + zone;
}

}  // namespace bl
