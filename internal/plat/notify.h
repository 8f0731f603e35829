// The launcher's way of telling staff that the till could not be opened, and of asking them.
//
// Windows: a message box with no owner window, the text, the title "Brightledge EPOS" and
// MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND (0x00010040); returns when it is closed.
// Linux: the text and a line break on standard error, and a desktop notification titled
// "Brightledge EPOS" through notify-send when that program is on PATH and a desktop session
// is there to show it.
#pragma once

#include <chrono>
#include <string>

namespace bl {

struct NotifyOptions {
  // How long a desktop notification program may take before it is given up on (Linux).
  std::chrono::milliseconds desktopLimit{5000};
};

void Notify(const std::string& text, const NotifyOptions& o = {});

// A yes-or-no question; true for yes.
// Windows: a message box with no owner window, the title "Brightledge EPOS", Yes and No (No
// the default), MB_ICONQUESTION and MB_SETFOREGROUND. Linux: the text and " [y/N] " on
// standard error and a line read from standard input when that is a terminal (yes: a line
// starting with y or Y); without a terminal nobody can answer, and that is a no.
bool Ask(const std::string& text);

}  // namespace bl
