// The installer's front end: what venue staff see and hear. The main flow (main.cpp) uses
// it through this interface; the engine sees only its UI.
//
// Windows (front_windows.cpp): the progress window on a thread of its own, message boxes,
// and spoken progress. Linux (front_posix.cpp): the terminal: step and detail lines as they
// happen, the confirmation asked on the terminal (Enter means yes), the final message.
// `silent` shows and says nothing in either.
#pragma once

#include <memory>
#include <string>

#include "internal/engine/install.h"

namespace bl::installer {

class Front {
 public:
  virtual ~Front() = default;
  // Asks a yes/no question; true for yes.
  virtual bool Confirm(const std::string& text) = 0;
  // The progress sink to hand to the engine (the same object).
  virtual engine::UI* UI() = 0;
  // Shows the outcome and waits for the person to acknowledge it; returns at once when silent.
  virtual void Finish(const engine::Result& r) = 0;
};

// No window is made yet; unless `silent`, speech may already start (Windows).
std::unique_ptr<Front> newFront(bool silent);

// The confirmation text, exactly. Its tail "\n\nContinue?" must not change: the spoken
// prompt is what stands before it.
inline constexpr const char* kConfirmText =
    "This will install Brightledge EPOS on this computer, or update it if it is already here.\n\n"
    "Your settings, pairing, printer set-up and saved data are kept. A backup is made first, and if "
    "anything goes wrong your previous version is put back automatically.\n\n"
    "The till will close for about a minute. Please finish any open orders first.\n\nContinue?";

// Shows the usage listing: on standard output, or in a message box when the program has no
// standard output to write to (a windowed program started from Explorer or a shortcut, where
// nobody would see it). Returns once it has been read.
void ShowHelp(const std::string& text);

// The message shown when the run ends: Plain, each warning as a note, the backup folder after
// a successful update or repair, the install log's folder after a failure.
std::string FinishMessage(const engine::Result& r);

}  // namespace bl::installer
