// The arguments of a Windows program, for its wmain: taken from the wide command line and
// converted to UTF-8, so that a root with any characters survives; and the standard streams
// set to binary, so that a line break is one "\n" as on every system. Windows build only.
#pragma once

#include <string>
#include <vector>

namespace bl {

// The arguments after the program's name.
std::vector<std::string> WindowsArgs();
// Standard output and error without "\n" -> "\r\n" translation.
void BinaryStdio();

}  // namespace bl
