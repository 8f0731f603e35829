// Where a Linux user's folders are, read from the environment by the XDG base-directory
// rules, so that every one of them follows HOME and the XDG_* variables (a test moves them
// all into a scratch folder that way).
//
// A variable that is unset, empty or not an absolute path counts as unset (the XDG rules
// ignore relative values). With no HOME either, a folder that needs it is empty: callers
// treat an empty folder as "this computer has none".
#pragma once

#include <string>

namespace bl {

std::string HomeDir();          // $HOME
std::string DataHome();         // $XDG_DATA_HOME, else HOME/.local/share
std::string ConfigHome();       // $XDG_CONFIG_HOME, else HOME/.config
std::string DesktopDir();       // $XDG_DESKTOP_DIR, else HOME/Desktop
std::string AutostartDir();     // ConfigHome()/autostart
std::string ApplicationsDir();  // DataHome()/applications

}  // namespace bl
