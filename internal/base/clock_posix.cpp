/*
 * Calendar parts through localtime_r and gmtime_r, which take the moment first.
 */
#include "internal/base/clock.h"

namespace bl {

std::tm LocalParts(std::time_t t) {
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

std::tm UTCParts(std::time_t t) {
  std::tm out{};
  gmtime_r(&t, &out);
  return out;
}

}  // namespace bl
