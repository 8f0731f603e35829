// Spoken progress: a PowerShell process with the Windows speech synthesizer (System.Speech)
// speaks, one after the other, the lines written to its standard input. Only when no screen
// reader runs: a screen reader already reads the window and the boxes, and two voices would
// talk over each other. Windows only.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace bl::installer {

// SystemParametersInfoW(SPI_GETSCREENREADER): true when the call succeeds and the flag is set.
bool screenReaderRunning();

struct SpeechOptions {
  std::chrono::milliseconds closeLimit{6000};  // how long Close lets the last sentence finish
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  // The text as one line (carriage returns and line feeds become blanks), written at once;
  // blocks only while the speech process lags so far behind that its input is full. A speech
  // process that has died makes this do nothing.
  virtual void Say(const std::string& text) = 0;
  // Ends the input, so the process speaks what it has and ends; waits for that up to
  // closeLimit, then ends it by force. Later Say calls do nothing.
  virtual void Close() = 0;
};

// None (nullptr) when a screen reader runs, or when powershell.exe cannot be started (not
// there, as under Wine, or locked down): the installer then runs without sound. PowerShell is
// started hidden (ChildAttr) with "-NoProfile", "-NonInteractive", "-ExecutionPolicy",
// "Bypass", "-WindowStyle", "Hidden", "-Command" and a one-line script that reads UTF-8 lines
// from its standard input and speaks each to its end with the default voice.
std::unique_ptr<Speaker> newSpeaker(const SpeechOptions& o = {});

// The one-line script, and the line that Say writes for a text (for tests).
const char* SpeechScript();
std::string SpeechLine(const std::string& text);

}  // namespace bl::installer
