// The installer's main flow, shared by both systems' entry points (main_posix.cpp,
// main_windows.cpp), which only turn the command line into UTF-8 arguments.
#pragma once

#include <string>
#include <vector>

namespace bl::installer {

// Exit statuses.
inline constexpr int kExitOK = 0;        // installed, or a check passed; or the usage listing
inline constexpr int kExitFailed = 1;    // the run failed, was rolled back or abandoned
inline constexpr int kExitUsage = 2;     // the command line could not be parsed
inline constexpr int kExitDeclined = 3;  // the person said no; nothing done, no log written

// One installer run, in this order:
//  1. parse `args` (without the program name); a parse error prints the parser's message and
//     the usage listing on standard error (status 2); -h, -help or /? shows the listing (status 0;
//     in a message box when there is no standard output, ShowHelp);
//  2. the installer's own folder: that of the running program, "." when it cannot be found;
//  3. the front end (newFront with `silent`);
//  4. unless silent, yes or check: the confirmation; no ends the run at once (status 3);
//  5. the payload carried inside the program, from PayloadRoot();
//  6. the front end's progress sink;
//  7. Install once, with this machine's platform, the options, the installer's folder as the
//     source of venue files and the engine's own health-check time;
//  8. the front end shows the Result;
//  9. status 0 when it is OK, else 1.
int Main(const std::vector<std::string>& args);

}  // namespace bl::installer
