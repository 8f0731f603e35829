// Test helper: environment variables set (or unset) for one scope and put back after it, so
// that the Linux platform's folders all point into a scratch folder.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bl::testing {

class EnvGuard {
 public:
  // Each pair: name and value; nullopt unsets the variable.
  explicit EnvGuard(std::vector<std::pair<std::string, std::optional<std::string>>> vars) {
    for (auto& [name, value] : vars) {
      const char* old = ::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else ::unsetenv(it->first.c_str());
    }
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// HOME in `home` and every XDG folder variable unset: the folders follow HOME alone.
inline EnvGuard ScratchHome(const std::string& home) {
  return EnvGuard({{"HOME", home},
                   {"XDG_DATA_HOME", std::nullopt},
                   {"XDG_CONFIG_HOME", std::nullopt},
                   {"XDG_DESKTOP_DIR", std::nullopt}});
}

}  // namespace bl::testing
