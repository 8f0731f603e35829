// The zone offset of the local stamps, under time zones chosen through TZ (POSIX only: the
// Windows C library reads TZ differently).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "internal/base/clock.h"

namespace bl {
namespace {

// Sets TZ for one scope and puts the earlier state back at its end. TZ belongs to the whole
// process, so no other thread may use the environment or local time meanwhile.
class WithTZ {
 public:
  explicit WithTZ(const char* tz) {
    // Copied before setenv, which may invalidate the pointer from getenv. had_ tells an unset TZ
    // from an empty one.
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", tz, 1);
    // localtime_r need not look at TZ again by itself, so the change is applied here.
    tzset();
  }
  ~WithTZ() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(Stamps, LocalTimeCarriesTheZoneOffset) {
  // POSIX zone strings count westwards: "CET-1" is an hour ahead of UTC, "EST5" five behind.
  struct Case {
    const char* tz;
    const char* rfc;
    const char* log;
    const char* run;
  } cases[] = {
      {"UTC0", "2026-12-20T14:03:11Z", "2026-12-20 14:03:11", "20261220-140311"},
      {"CET-1", "2026-12-20T15:03:11+01:00", "2026-12-20 15:03:11", "20261220-150311"},
      {"EST5", "2026-12-20T09:03:11-05:00", "2026-12-20 09:03:11", "20261220-090311"},
      {"IST-5:30", "2026-12-20T19:33:11+05:30", "2026-12-20 19:33:11", "20261220-193311"},
      {"NST3:30", "2026-12-20T10:33:11-03:30", "2026-12-20 10:33:11", "20261220-103311"},
  };
  auto t = Clock::time_point(std::chrono::seconds(1797775391));
  for (const Case& tc : cases) {
    WithTZ z(tc.tz);
    EXPECT_EQ(LocalRFC3339(t), tc.rfc) << tc.tz;
    EXPECT_EQ(LocalLogStamp(t), tc.log) << tc.tz;
    EXPECT_EQ(LocalRunStamp(t), tc.run) << tc.tz;
    // The UTC stamp must stay the same in every zone.
    EXPECT_EQ(UTCStamp(t), "2026-12-20T14:03:11Z") << tc.tz;
  }
}

}  // namespace
}  // namespace bl
