// A Linux machine, as a real platform (not a test double): the whole system runs on it the way
// it runs on Windows, with Chromium or Chrome found on the search path and the Linux launcher
// and runtime names.
//
// The probing of the default root, free space and an older till (plat_probe_posix.cpp,
// posix_probe.h), the stop step and the older till's restart (plat_stop_posix.cpp,
// posix_stop.h) and the desktop entries (plat_shortcuts_posix.cpp, posix_entries.h) have
// files of their own; the user's folders follow HOME and the XDG variables (posix_dirs.h).
#pragma once

#include <string>

#include "internal/engine/platform.h"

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
