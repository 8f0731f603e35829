/*
 * Computes each byte from its index alone: i = 251 gives 222.
 */
#include "tests/support/bytes.h"

namespace bl::testing {

std::string PatternBytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return s;
}

}  // namespace bl::testing
