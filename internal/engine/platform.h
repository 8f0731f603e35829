// The installer engine's one door to the operating system. The engine never calls the
// system itself; `Windows` and `Posix` implement this for real machines, and the engine's
// tests use a recording fake. No operation throws; none keeps state between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "internal/base/result.h"
#include "internal/core/layout.h"

namespace bl {

// An older, hand-made till installation. Every field is a full path, empty when the thing
// does not exist; Dir is never empty in a record made by FindLegacy.
struct LegacyInstall {
  std::string Dir;
  std::string ConfigJS;      // Dir\config.js
  std::string BridgeConfig;  // Dir\bridge\bridge.config.json
  std::string DojoConfig;    // Dir\bridge\dojo.config.json
  std::string Profile;       // %LOCALAPPDATA%\BrightledgeTill
};

// What the entry in the system's list of installed programs says of the installed release.
struct UninstallInfo {
  std::string version;  // the app version
  std::string release;  // the release id (the app version and its build)
  uint64_t sizeKB = 0;  // the release and the launcher on disk, in KiB (1024 bytes)
};

struct BrowserFound {
  std::string path;
  bool found = false;
};

class Platform {
 public:
  virtual ~Platform() = default;
  // "win-x64" or "win-x86" on Windows; "linux-x64" on Linux.
  virtual std::string Arch() = 0;
  // Copies this system's desktop and start-up entries that exist into `folder`.
  virtual Result<void> BackupShortcuts(const std::string& folder) = 0;
  // Whether the payload's programs can run on this system at all; the error says what the
  // system is and what they need.
  virtual Result<void> CheckSystem() = 0;
  virtual std::string DefaultRoot() = 0;
  virtual BrowserFound FindBrowser() = 0;
  virtual std::optional<LegacyInstall> FindLegacy() = 0;
  // Bytes free for the current user on the volume holding `path`.
  virtual Result<uint64_t> FreeBytes(const std::string& path) = 0;
  // File name of the launcher inside the root's bin folder.
  virtual std::string LauncherExe() = 0;
  // "windows" or "linux".
  virtual std::string OS() = 0;
  // Makes sure the supervisor runs, waits for the print bridge, opens the till window.
  virtual Result<void> OpenTill(const Layout& l) = 0;
  virtual Result<void> RestartLegacy(const std::optional<LegacyInstall>& legacy) = 0;
  // Removes this system's entries and puts back those saved in `folder`.
  virtual Result<void> RestoreShortcuts(const std::string& folder) = 0;
  // The till's entry in the system's list of installed programs, naming the root's launcher
  // and its uninstall commands (Windows: Apps & features, a per-user uninstall key; Linux: a
  // desktop entry in the applications folder), written or replaced whole.
  virtual Result<void> WriteUninstallEntry(const Layout& l, const UninstallInfo& info) = 0;
  // Saves the entry as it is now, or that there is none, into `folder`.
  virtual Result<void> BackupUninstallEntry(const std::string& folder) = 0;
  // Puts back exactly what BackupUninstallEntry saved in `folder` (removing the entry when
  // there was none); a folder without such a save changes nothing.
  virtual Result<void> RestoreUninstallEntry(const std::string& folder) = 0;
  // Removes the entry when it names this root (an entry of another root stays).
  virtual Result<void> RemoveUninstallEntry(const Layout& l) = 0;
  // File name of the Node.js runtime inside a release.
  virtual std::string RuntimeExe() = 0;
  virtual Result<void> SetupShortcuts(const Layout& l, const std::string& browserPath) = 0;
  // Starts the launcher's supervisor for the root in the background; does not wait.
  virtual Result<void> StartService(const Layout& l) = 0;
  // Closes the till window, an older print bridge and an older till's start-up loop.
  virtual Result<void> StopEverything(const Layout& l, const std::string& profile,
                                      const std::optional<LegacyInstall>& legacy) = 0;
};

}  // namespace bl
