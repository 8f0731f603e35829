// Time: the one meaning of each clock, the calendar parts of a moment, and the time stamps of
// records, logs and backup names.
#pragma once

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace bl {

// The wall clock: moments that records and logs name, and that other programs compare.
using Clock = std::chrono::system_clock;
// The monotonic clock: deadlines, waits and durations, which must not jump with the wall clock.
using Steady = std::chrono::steady_clock;

// Calendar parts of a moment, thread-safe (the C library's localtime/gmtime share one buffer
// between threads; each system names the reentrant forms differently).
std::tm LocalParts(std::time_t t);
std::tm UTCParts(std::time_t t);

// Time stamps, to the second; the present moment unless another is given.
// UTC as YYYY-MM-DDThh:mm:ssZ (records).
std::string UTCStamp(Clock::time_point t = Clock::now());
// Local time as YYYY-MM-DD hh:mm:ss (log lines).
std::string LocalLogStamp(Clock::time_point t = Clock::now());
// Local time as YYYYMMDD-hhmmss (backup folder names).
std::string LocalRunStamp(Clock::time_point t = Clock::now());
// Local time in RFC 3339 with the zone offset, such as 2026-12-20T14:03:11+01:00 ("Z" when
// the offset is zero).
std::string LocalRFC3339(Clock::time_point t = Clock::now());

// Parses an RFC 3339 time ("2026-12-23T09:15:02.5Z", "…+01:00"); none when it is not one.
std::optional<Clock::time_point> ParseRFC3339(std::string_view text);
// UTC in RFC 3339 with up to nine fraction digits, trailing zeros dropped and the fraction left
// out when zero: 2026-12-23T09:15:02.5Z.
std::string RFC3339Nano(Clock::time_point t);

}  // namespace bl
