// Windows tests: environment variables set for one test and put back afterwards.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "internal/base/utf16.h"
#include "internal/plat/env.h"

namespace bl::testing {

class WinEnvGuard {
 public:
  WinEnvGuard() = default;
  WinEnvGuard(const WinEnvGuard&) = delete;
  WinEnvGuard& operator=(const WinEnvGuard&) = delete;
  // An empty value removes the variable.
  void Set(const std::string& name, const std::string& value) {
    if (!saved_.count(name)) saved_[name] = EnvVar(name);
    SetEnvironmentVariableW(Widen(name).c_str(), value.empty() ? nullptr : Widen(value).c_str());
  }
  ~WinEnvGuard() {
    for (const auto& [name, old] : saved_)
      SetEnvironmentVariableW(Widen(name).c_str(), old.empty() ? nullptr : Widen(old).c_str());
  }

 private:
  std::map<std::string, std::string> saved_;
};

}  // namespace bl::testing
