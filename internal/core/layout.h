// Layout: every path under the install root. A plain value; no input or output. Paths are
// joined with the native separator and cleaned (no doubled or trailing separators); an
// empty Root gives paths relative to the working folder.
#pragma once

#include <string>

namespace bl {

struct Layout {
  std::string Root;

  std::string Releases() const;                      // R\releases
  std::string Release(const std::string& id) const;  // R\releases\id (id must have passed SafeRel)
  std::string Backups() const;                       // R\backups
  std::string Bin() const;                           // R\bin
  std::string LauncherPath(const std::string& name) const;  // R\bin\name
  std::string CurrentFile() const;                   // R\current.json
  std::string Data() const;                          // R\data
  std::string StateFile() const;                     // R\data\state.json
  std::string Run() const;                           // R\data\run
  std::string JournalFile() const;                   // R\data\run\upgrade.journal.json
  std::string StopFile() const;                      // R\data\run\stop-request
  std::string StatusFile() const;                    // R\data\run\status.json
  std::string PendingFile() const;                   // R\data\run\update-pending.json
  std::string ResultFile() const;                    // R\data\run\update-result.json
  std::string Logs() const;                          // R\data\logs
  std::string InstallLog() const;                    // R\data\logs\install.log
  std::string InstallResult() const;                 // R\data\logs\install-result.json
  std::string BridgeLog() const;                     // R\data\logs\bridge.log
};

}  // namespace bl
