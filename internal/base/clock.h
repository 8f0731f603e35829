// Time: the one meaning of each clock, and the time stamps of records, logs and backup names.
#pragma once

#include <chrono>
#include <string>

namespace bl {

// Time stamps, to the second; the present moment unless another is given.
using Clock = std::chrono::system_clock;
// UTC as YYYY-MM-DDThh:mm:ssZ (records).
std::string UTCStamp(Clock::time_point t = Clock::now());
// Local time as YYYY-MM-DD hh:mm:ss (log lines).
std::string LocalLogStamp(Clock::time_point t = Clock::now());
// Local time as YYYYMMDD-hhmmss (backup folder names).
std::string LocalRunStamp(Clock::time_point t = Clock::now());
// Local time in RFC 3339 with the zone offset, such as 2026-12-20T14:03:11+01:00 ("Z" when
// the offset is zero).
std::string LocalRFC3339(Clock::time_point t = Clock::now());

}  // namespace bl
