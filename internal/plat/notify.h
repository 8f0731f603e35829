// The launcher's way of telling staff that the till could not be opened.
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

}  // namespace bl
