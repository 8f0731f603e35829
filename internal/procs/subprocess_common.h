// What both systems' spawn code shares: checking the options before anything is created.
#pragma once

#include <string>

#include "internal/base/result.h"
#include "internal/procs/subprocess.h"

namespace bl {

// "exec: no command" for an empty program; an error for options that contradict each other.
Result<void> CheckSpawnOptions(const SpawnOptions& o);

// True when the program is a bare name, to be looked up on the search path.
bool IsBareName(const std::string& program);

// `exec: "<name>": executable file not found in <pathVar>`.
Error NotFoundOnPath(const std::string& name, const std::string& pathVar);

}  // namespace bl
