/*
 * Calendar parts through localtime_s and gmtime_s, which take the result first.
 */
#include "internal/base/clock.h"

namespace bl {

std::tm LocalParts(std::time_t t) {
  std::tm out{};
  localtime_s(&out, &t);
  return out;
}

std::tm UTCParts(std::time_t t) {
  std::tm out{};
  gmtime_s(&out, &t);
  return out;
}

}  // namespace bl
