// The Windows command line of a program and its arguments (UTF-8), quoted so that the
// Microsoft C runtime's parser (and CommandLineToArgvW, .NET and Node.js, which follow it)
// gives back exactly the same arguments.
#pragma once

#include <string>
#include <vector>

namespace bl {

// One argument quoted by the MSVC rules: left as it is when it is not empty and holds no
// blank, tab, line break or quote; otherwise enclosed in quotes, with every quote escaped by
// a backslash and the backslashes in front of a quote or of the closing quote doubled.
std::string QuoteWindowsArg(const std::string& arg);

// The program name (quoted only when it holds a blank or tab: the runtime reads the first
// element without escapes) followed by each argument, separated by one blank.
std::string WindowsCommandLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace bl
