// The running processes of this Windows machine, for the stop step: a Toolhelp snapshot, each
// process's command line, its windows asked to close, forced ends.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "internal/plat/winstop.h"

namespace bl {

// The real table: List() is a Toolhelp snapshot without the calling process, AskClose() posts
// WM_CLOSE to the process's visible top-level windows that have no owner (its main windows),
// Kill() is TerminateProcess with exit code 1.
std::unique_ptr<WindowsProcessTable> SystemProcessTable();

// Another process's command line (UTF-8). First the system's own query
// (NtQueryInformationProcess with ProcessCommandLineInformation, Windows 8.1 and later); where
// that is missing (older Windows, Wine), the text is read from the process's environment
// block (PEB -> process parameters -> CommandLine). A 32-bit reader cannot read a 64-bit
// process's block: that, a process that is gone, and one that refuses access all give none,
// which the stop step reads as "not one of ours".
std::optional<std::string> ProcessCommandLine(int pid);

}  // namespace bl
