// The launcher's commands, shared by the two systems' program entries.
#pragma once

#include <string>
#include <vector>

namespace bl::launcher {

// Runs one command; `args` are the UTF-8 arguments after the program's name. Gives the exit code.
int Main(const std::vector<std::string>& args);

}  // namespace bl::launcher
