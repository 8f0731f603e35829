// Test data: file contents that a copy, a digest or a compressor cannot get right by luck.
#pragma once

#include <cstddef>
#include <string>

namespace bl::testing {

// n bytes holding every byte value, in a pattern that does not repeat at buffer boundaries,
// so a lost, doubled or shifted chunk always shows. The same n gives the same bytes.
std::string PatternBytes(size_t n);

}  // namespace bl::testing
