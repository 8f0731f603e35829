// Test helper: a moment given by its UTC calendar parts.
#pragma once

#include <chrono>

#include "internal/base/clock.h"

namespace bl::testing {

inline Clock::time_point UTCMoment(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return std::chrono::sys_days(std::chrono::year(y) / mo / d) + std::chrono::hours(h) + std::chrono::minutes(mi) +
         std::chrono::seconds(s);
}

}  // namespace bl::testing
