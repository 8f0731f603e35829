// The installer's terminal front end (the Linux one), over any pair of streams so that it can
// be tried without a terminal.
//
//   Confirm   the question on `out`, then " [Y/n] "; one line is read from `in`: an empty
//             line (Enter), "y" or "yes" is yes, "n" or "no" is no (letter case and blanks
//             around it ignored); anything else asks again ("Please answer y or n."); the
//             end of input is no.
//   Step      "Step %d of %d: %s" on a line of its own.
//   Detail    three blanks, then the text.
//   Warn      "   Note: ", then the text.
//   Finish    an empty line, then FinishMessage.
// Silent: nothing is read or written at all; Confirm answers yes (it is never asked then).
// Output is flushed after every line, so the lines appear as they happen.
#pragma once

#include <istream>
#include <memory>
#include <ostream>

#include "cmd/installer/front.h"

namespace bl::installer {

std::unique_ptr<Front> newTerminalFront(bool silent, std::istream& in, std::ostream& out);

}  // namespace bl::installer
