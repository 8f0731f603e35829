// Reading the process environment as UTF-8 (GetEnvironmentVariableW on Windows).
#pragma once

#include <string>

namespace bl {

// The variable's value; empty when it is unset (an empty value and an unset one are the same
// here, as every caller treats them alike).
std::string EnvVar(const std::string& name);

}  // namespace bl
