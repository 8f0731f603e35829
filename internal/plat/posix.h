// A Linux machine, as a real platform (not a test double): the whole system runs on it the way
// it runs on Windows, with Chromium or Chrome found on the search path and the Linux launcher
// and runtime names.
//
// In this build: OS, Arch, LauncherExe, RuntimeExe, FindBrowser, StartService and OpenTill.
// The probing of the default root, free space and an older till, the stop step and the
// desktop entries are separate files (plat_probe_posix.cpp, plat_stop_posix.cpp,
// plat_shortcuts_posix.cpp); until they are written they answer "not available in this build".
#pragma once

#include <string>

#include "internal/core/platform.h"

namespace bl {

class Posix : public Platform {
 public:
  std::string Arch() override;  // "linux-x64"
  Result<void> BackupShortcuts(const std::string& folder) override;
  std::string DefaultRoot() override;
  // The first of LinuxBrowserNames found as an executable file in a folder of PATH.
  BrowserFound FindBrowser() override;
  std::optional<LegacyInstall> FindLegacy() override;
  Result<uint64_t> FreeBytes(const std::string& path) override;
  std::string LauncherExe() override;  // "brightledge-epos"
  std::string OS() override;           // "linux"
  // OpenTillWith this object and its own FindBrowser's path, found or not.
  Result<void> OpenTill(const Layout& l) override;
  Result<void> RestartLegacy(const std::optional<LegacyInstall>& legacy) override;
  Result<void> RestoreShortcuts(const std::string& folder) override;
  std::string RuntimeExe() override;   // "node", as the supervisor looks for it
  Result<void> SetupShortcuts(const Layout& l, const std::string& browserPath) override;
  // StartSupervisor with the root and "brightledge-epos".
  Result<void> StartService(const Layout& l) override;
  Result<void> StopEverything(const Layout& l, const std::string& profile,
                              const std::optional<LegacyInstall>& legacy) override;
};

// The first folder of `pathList` (":"-separated; empty elements, which would mean the working
// folder, are skipped) that holds `name` as an executable regular file, joined with it; empty
// when there is none.
std::string FindOnPath(const std::string& name, const std::string& pathList);

}  // namespace bl
