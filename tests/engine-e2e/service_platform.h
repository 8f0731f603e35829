// The platform of the engine's end-to-end test: a quiet machine (no browser, no older till,
// no shortcuts or uninstall entry to keep, plenty of space) whose StartService really starts the installed
// launcher's supervisor for the root, detached, as the real platforms do. Stopping needs
// nothing more: the engine's stop request ends the supervisor, and the supervisor its bridge.
#pragma once

#include <cstdlib>
#include <string>

#include "internal/base/path.h"
#include "internal/engine/platform.h"
#include "internal/procs/subprocess.h"

namespace bl::e2e {

class ServicePlatform : public Platform {
 public:
  // `arch`: the payload's machine type for this computer ("linux-x64", "win-x64", ...).
  explicit ServicePlatform(std::string arch) : arch_(std::move(arch)) {}

  std::string Arch() override { return arch_; }
  Result<void> BackupShortcuts(const std::string&) override { return Ok(); }
  Result<void> CheckSystem() override { return Ok(); }
  std::string DefaultRoot() override { return ""; }
  BrowserFound FindBrowser() override { return {"", false}; }
  std::optional<LegacyInstall> FindLegacy() override { return std::nullopt; }
  Result<uint64_t> FreeBytes(const std::string&) override { return uint64_t(1) << 40; }
  std::string LauncherExe() override { return windows() ? "brightledge-epos.exe" : "brightledge-epos"; }
  std::string OS() override { return windows() ? "windows" : "linux"; }
  Result<void> OpenTill(const Layout&) override { return Ok(); }
  Result<void> RestartLegacy(const std::optional<LegacyInstall>&) override { return Ok(); }
  Result<void> RestoreShortcuts(const std::string&) override { return Ok(); }
  Result<void> WriteUninstallEntry(const Layout&, const UninstallInfo&) override { return Ok(); }
  Result<void> BackupUninstallEntry(const std::string&) override { return Ok(); }
  Result<void> RestoreUninstallEntry(const std::string&) override { return Ok(); }
  Result<void> RemoveUninstallEntry(const Layout&) override { return Ok(); }
  std::string RuntimeExe() override { return windows() ? "node.exe" : "node"; }
  Result<void> SetupShortcuts(const Layout&, const std::string&) override { return Ok(); }
  Result<void> StopEverything(const Layout&, const std::string&, const std::optional<LegacyInstall>&) override {
    return Ok();
  }

  Result<void> StartService(const Layout& l) override {
    SpawnOptions o;
    o.program = l.LauncherPath(LauncherExe());
    o.args = {"supervise", "--root", l.Root};
    o.creation = Detached();
    auto p = Process::Spawn(o);
    if (!p) return Fail(p.error());
    ++starts;
    return Ok();
  }

  int starts = 0;

 private:
  static bool windows() { return PathSep() == '\\'; }
  std::string arch_;
};

}  // namespace bl::e2e
