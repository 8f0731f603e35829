// RFC 3339 times as the online update's records carry them, both ways.
#include "internal/base/clock.h"
#include "tests/support/moments.h"

#include <gtest/gtest.h>

namespace bl {
namespace {

using namespace std::chrono_literals;

Clock::time_point at(int y, unsigned mo, unsigned d, int h, int mi, int s) { return testing::UTCMoment(y, mo, d, h, mi, s); }

TEST(Times, ParsesRFC3339) {
  struct Case {
    const char* text;
    // An empty value means the text must be refused.
    std::optional<Clock::time_point> want;
  };
  // Offsets are taken off the written time: 08:45:02-00:30 is 09:15:02 UTC, the same moment as
  // 10:15:02+01:00. The refused rows each break one rule, such as a space for the "T", no zone, a
  // point without digits, or an offset without its colon.
  const Case cases[] = {
      {"2026-12-23T09:15:02Z", at(2026, 12, 23, 9, 15, 2)},
      {"2026-12-23T09:15:02.5Z", at(2026, 12, 23, 9, 15, 2) + 500ms},
      {"2026-12-23T09:15:02.123456789Z", at(2026, 12, 23, 9, 15, 2) + 123456789ns},
      {"2026-12-23T10:15:02+01:00", at(2026, 12, 23, 9, 15, 2)},
      {"2026-12-23T08:45:02-00:30", at(2026, 12, 23, 9, 15, 2)},
      {"2026-12-23t09:15:02z", at(2026, 12, 23, 9, 15, 2)},
      {"2024-02-29T00:00:00Z", at(2024, 2, 29, 0, 0, 0)},
      {"", std::nullopt},
      {"yesterday", std::nullopt},
      {"2026-12-23 09:15:02Z", std::nullopt},
      {"2026-12-23T09:15:02", std::nullopt},
      {"2026-12-23T09:15:02.Z", std::nullopt},
      {"2026-02-30T09:15:02Z", std::nullopt},
      {"2026-12-23T24:00:00Z", std::nullopt},
      {"2026-12-23T09:15:02Z ", std::nullopt},
      {"2026-12-23T09:15:02+0100", std::nullopt},
  };
  // Comparing optionals checks both outcomes at once: an empty one equals only another empty one.
  for (const auto& c : cases) EXPECT_EQ(ParseRFC3339(c.text), c.want) << c.text;
}

TEST(Times, WritesUTCWithATrimmedFraction) {
  struct Case {
    Clock::time_point t;
    const char* want;
  };
  Clock::time_point base = at(2026, 12, 23, 9, 15, 2);
  // 120 ms is printed as .120000000 and trimmed to .12, while a microsecond keeps its leading
  // zeros. The last row steps back over a year's end.
  const Case cases[] = {
      {base, "2026-12-23T09:15:02Z"},
      {base + 500ms, "2026-12-23T09:15:02.5Z"},
      {base + 120ms, "2026-12-23T09:15:02.12Z"},
      {base + std::chrono::microseconds(1), "2026-12-23T09:15:02.000001Z"},
      {at(2027, 1, 1, 0, 0, 0) - 1s, "2026-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(RFC3339Nano(c.t), c.want);
  auto now = std::chrono::system_clock::now();
  auto back = ParseRFC3339(RFC3339Nano(now));
  // Must hold before back is dereferenced below.
  ASSERT_TRUE(back);
  EXPECT_LT(std::chrono::abs(*back - now), 1us) << "what is written reads back as the same moment";
}

}  // namespace
}  // namespace bl
