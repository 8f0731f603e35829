/*
 * Messages go to standard error first, so they are out even when no desktop notification can
 * follow; a question takes its answer from one line typed at the terminal.
 */
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "internal/plat/env.h"
#include "internal/plat/machine.h"
#include "internal/plat/notify.h"
#include "internal/procs/subprocess.h"

namespace bl {

void Notify(const std::string& text, const NotifyOptions& o) {
  std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);

  // A desktop notification needs a session to show it in; without one notify-send only fails.
  if (EnvVar("DISPLAY").empty() && EnvVar("WAYLAND_DISPLAY").empty() && EnvVar("DBUS_SESSION_BUS_ADDRESS").empty())
    return;
  std::string program = FindOnPath("notify-send", EnvVar("PATH"));
  if (program.empty()) return;
  SpawnOptions so;
  so.program = program;
  // The "--" ends the options, so a text that begins with a dash is still shown as text.
  so.args = {"--", "Brightledge EPOS", text};
  auto p = Process::Spawn(so);
  if (!p) return;
  // Past the limit the program is told to stop, then waited for.
  if (!(*p)->WaitFor(o.desktopLimit)) {
    (void)(*p)->Terminate();
    (void)(*p)->Wait();
  }
}

bool Ask(const std::string& text) {
  if (!isatty(STDIN_FILENO)) return false;
  std::string prompt = text + " [y/N] ";
  std::fwrite(prompt.data(), 1, prompt.size(), stderr);
  std::fflush(stderr);
  std::string answer;
  // End of input counts as no.
  if (!std::getline(std::cin, answer)) return false;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

}  // namespace bl
