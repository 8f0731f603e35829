// Calendar parts of a moment, thread-safe (the C library's localtime/gmtime share one
// buffer between threads; each system names the reentrant forms differently).
#pragma once

#include <ctime>

namespace bl {

std::tm LocalParts(std::time_t t);
std::tm UTCParts(std::time_t t);

}  // namespace bl
