// The benchmark's own peak resident memory so far, in KiB (0 when the system cannot tell).
#pragma once

#include <cstdint>

namespace bl::bench {

int64_t PeakResidentKiB();

}  // namespace bl::bench
