// Which browser opens the till, and the machine type, as pure rules over the environment so
// both systems' rules can be tested anywhere.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bl {

using EnvLookup = std::function<std::string(const std::string& name)>;

// Windows' candidates, in order, leaving out those whose variable is empty: Chrome under
// %ProgramW6432%, %ProgramFiles%, %ProgramFiles(x86)%, %LOCALAPPDATA%, then Edge under
// %ProgramFiles(x86)%, %ProgramFiles%, %ProgramW6432%. Chrome anywhere wins over Edge; Chrome's
// 64-bit folder is tried first, Edge's 32-bit one.
std::vector<std::string> WindowsBrowserCandidates(const EnvLookup& env);

// The program names looked for on Linux's PATH, in this order.
const std::vector<std::string>& LinuxBrowserNames();

// "win-x64" when PROCESSOR_ARCHITEW6432 (or, when that is empty, PROCESSOR_ARCHITECTURE) is
// exactly "AMD64" or "ARM64"; otherwise "win-x86".
std::string WindowsArch(const EnvLookup& env);

}  // namespace bl
