#include "internal/base/path.h"
#include "internal/plat/env.h"
#include "internal/plat/user_dirs.h"

namespace bl {

namespace {

// The variable when it holds an absolute path, else empty.
std::string absVar(const char* name) {
  std::string v = EnvVar(name);
  return !v.empty() && v[0] == '/' ? Clean(v) : "";
}

// The variable, else HOME joined with `rel`; empty when neither is there.
std::string varOrHome(const char* name, const char* rel) {
  if (std::string v = absVar(name); !v.empty()) return v;
  std::string home = HomeDir();
  return home.empty() ? "" : Join(home, rel);
}

}  // namespace

std::string HomeDir() { return absVar("HOME"); }
std::string DataHome() { return varOrHome("XDG_DATA_HOME", ".local/share"); }
std::string ConfigHome() { return varOrHome("XDG_CONFIG_HOME", ".config"); }
std::string DesktopDir() { return varOrHome("XDG_DESKTOP_DIR", "Desktop"); }

std::string AutostartDir() {
  std::string c = ConfigHome();
  return c.empty() ? "" : Join(c, "autostart");
}

std::string ApplicationsDir() {
  std::string d = DataHome();
  return d.empty() ? "" : Join(d, "applications");
}

}  // namespace bl
