// Windows tests: the stand-in browser / Node.js program (testing/tools/standin.cpp), copied into a
// scratch folder under the name it plays and started with given arguments.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/procs/subprocess.h"

namespace bl::testing {

// Copies the stand-in to <dir>\<name> (once) and starts it. Waits until the stand-in shows its
// window, so that a close request cannot arrive before the window exists.
std::unique_ptr<Process> StartStandIn(const std::string& dir, const std::string& name,
                                      const std::vector<std::string>& args);

// True once the process shows a visible top-level window (polled for up to 10 s).
bool WaitForWindow(int pid);

}  // namespace bl::testing
