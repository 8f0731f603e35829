#include "cmd/installer/speech.h"

namespace bl::installer {

const char* SpeechScript() {
  // The input is read as UTF-8 through a reader of its own: the console's encoding is the
  // OEM code page, and a hidden process has no console to change.
  return "Add-Type -AssemblyName System.Speech; "
         "$s = New-Object System.Speech.Synthesis.SpeechSynthesizer; "
         "$in = New-Object System.IO.StreamReader([Console]::OpenStandardInput(), "
         "(New-Object System.Text.UTF8Encoding $false)); "
         "while ($null -ne ($l = $in.ReadLine())) { $s.Speak($l) }";
}

std::string SpeechLine(const std::string& text) {
  std::string line = text;
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  return line + "\n";
}

}  // namespace bl::installer
