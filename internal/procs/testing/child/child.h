// The child program of the process and lock tests: one small command per run, so a test can
// see from the outside what a spawned program received and how it behaves.
#pragma once

#include <string>
#include <vector>

namespace bl::testchild {

// Runs one command (see main.cpp) and gives the exit code.
int Main(const std::vector<std::string>& args);

// The environment as "name=value" entries, in the order the system keeps them, UTF-8.
std::vector<std::string> EnvEntries();

// Whether the program has a console window (never on POSIX).
bool HasConsoleWindow();

}  // namespace bl::testchild
