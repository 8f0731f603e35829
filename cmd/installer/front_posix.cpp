// Linux: the terminal the installer was started from.
#include <iostream>

#include "cmd/installer/front.h"
#include "cmd/installer/terminal_front.h"

namespace bl::installer {

void ShowHelp(const std::string& text) { std::cout << text << std::flush; }

std::unique_ptr<Front> newFront(bool silent) { return newTerminalFront(silent, std::cin, std::cout); }

}  // namespace bl::installer
