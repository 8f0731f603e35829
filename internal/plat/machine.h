// The machines: the two implementations of Platform, and the one the shipped programs use.
// Each holds no state; every operation works from its arguments, the environment and the
// disks. The Windows build defines Windows, the Linux build Posix.
//
// The operations live in files by concern, one header each with the same name: the names,
// the machine type, the browser, starting and opening, and the stop step (machine_*.cpp);
// the default root, free space and an older till (probe.h); restarting an older till
// (legacy.h); the shortcuts and start-up entries (shortcuts.h); the entry in the list of
// installed programs (uninstall_entry.h). The stop step's sequence is
// stop.h's, over the process table of process_table.h.
#pragma once

#include <memory>
#include <string>

#include "internal/engine/platform.h"

namespace bl {

// The Windows machine: the one implementation of Platform that the shipped programs use.
class Windows : public Platform {
 public:
  std::string Arch() override;         // WindowsArch of the environment
  Result<void> BackupShortcuts(const std::string& folder) override;
  // WindowsVersionSupported with the version the kernel reports (not the one a compatibility
  // layer makes up).
  Result<void> CheckSystem() override;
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
  // The uninstall entry (uninstall_entry.h).
  Result<void> WriteUninstallEntry(const Layout& l, const UninstallInfo& info) override;
  Result<void> BackupUninstallEntry(const std::string& folder) override;
  Result<void> RestoreUninstallEntry(const std::string& folder) override;
  Result<void> RemoveUninstallEntry(const Layout& l) override;
  std::string RuntimeExe() override;   // "node.exe", as the supervisor looks for it
  Result<void> SetupShortcuts(const Layout& l, const std::string& browserPath) override;
  // StartSupervisor with the root and "brightledge-epos.exe".
  Result<void> StartService(const Layout& l) override;
  Result<void> StopEverything(const Layout& l, const std::string& profile,
                              const std::optional<LegacyInstall>& legacy) override;
};

// A Linux machine, as a real platform (not a test double): the whole system runs on it the way
// it runs on Windows, with Chromium or Chrome found on the search path, freedesktop.org
// desktop entries for shortcuts, /proc for the stop step, and the Linux launcher and runtime
// names. The user's folders follow HOME and the XDG variables (user_dirs.h).
class Posix : public Platform {
 public:
  std::string Arch() override;  // "linux-x64"
  Result<void> BackupShortcuts(const std::string& folder) override;
  Result<void> CheckSystem() override;  // the payload's Node.js runs on every Linux this builds for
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
  // The uninstall entry (uninstall_entry.h).
  Result<void> WriteUninstallEntry(const Layout& l, const UninstallInfo& info) override;
  Result<void> BackupUninstallEntry(const std::string& folder) override;
  Result<void> RestoreUninstallEntry(const std::string& folder) override;
  Result<void> RemoveUninstallEntry(const Layout& l) override;
  std::string RuntimeExe() override;   // "node", as the supervisor looks for it
  Result<void> SetupShortcuts(const Layout& l, const std::string& browserPath) override;
  // StartSupervisor with the root and "brightledge-epos".
  Result<void> StartService(const Layout& l) override;
  Result<void> StopEverything(const Layout& l, const std::string& profile,
                              const std::optional<LegacyInstall>& legacy) override;
};

// The platform object of the machine this build is for: Windows in the Windows build, Posix
// in the Linux build.
std::unique_ptr<Platform> MakePlatform();

// The first folder of `pathList` (":"-separated; empty elements, which would mean the working
// folder, are skipped) that holds `name` as an executable regular file, joined with it; empty
// when there is none. (Linux)
std::string FindOnPath(const std::string& name, const std::string& pathList);

}  // namespace bl
