// The Windows machine: the one implementation of Platform that the shipped programs use. It
// holds no state; every operation works from its arguments, the environment and the disks.
//
// In this build: OS, Arch, LauncherExe, RuntimeExe, FindBrowser, StartService and OpenTill.
// The probing of the default root, free space and an older till, the stop step and the
// shortcuts are separate files (plat_probe_windows.cpp, plat_stop_windows.cpp,
// plat_shortcuts_windows.cpp); until they are written they answer "not available in this build".
#pragma once

#include "internal/core/platform.h"

namespace bl {

class Windows : public Platform {
 public:
  std::string Arch() override;         // WindowsArch of the environment
  Result<void> BackupShortcuts(const std::string& folder) override;
  std::string DefaultRoot() override;
  BrowserFound FindBrowser() override;  // the first WindowsBrowserCandidates entry that exists
  std::optional<LegacyInstall> FindLegacy() override;
  Result<uint64_t> FreeBytes(const std::string& path) override;
  std::string LauncherExe() override;  // "brightledge-epos.exe"
  std::string OS() override;           // "windows"
  // OpenTillWith this object and its own FindBrowser's path, found or not.
  Result<void> OpenTill(const Layout& l) override;
  Result<void> RestartLegacy(const std::optional<LegacyInstall>& legacy) override;
  Result<void> RestoreShortcuts(const std::string& folder) override;
  std::string RuntimeExe() override;   // "node.exe", as the supervisor looks for it
  Result<void> SetupShortcuts(const Layout& l, const std::string& browserPath) override;
  // StartSupervisor with the root and "brightledge-epos.exe".
  Result<void> StartService(const Layout& l) override;
  Result<void> StopEverything(const Layout& l, const std::string& profile,
                              const std::optional<LegacyInstall>& legacy) override;
};

}  // namespace bl
