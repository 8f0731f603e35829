// The Windows machine: the one implementation of Platform that the shipped programs use. It
// holds no state; every operation works from its arguments, the environment and the disks.
//
// The operations live in files of their own: names, machine type, browser, starting and
// opening (plat_windows.cpp); the default root, free space and an older till
// (plat_probe_windows.cpp); stopping natively and restarting an older till
// (plat_stop_windows.cpp, winstop.h, winlegacy.h); shortcuts (plat_shortcuts_windows.cpp,
// winshortcuts.h).
#pragma once

#include "internal/engine/platform.h"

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
