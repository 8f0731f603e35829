/*
 * Builds each path by joining Root with fixed folder and file names; nothing is stored, created or
 * looked up on disk. Root is read again on each call, so changing it moves the paths given
 * afterwards.
 */
#include "internal/core/layout.h"

#include "internal/base/path.h"

namespace bl {

// Join cleans, so a root written with a trailing separator ("C:\Till\") gives the same paths
// as one without.
std::string Layout::Releases() const { return Join(Root, "releases"); }
// id goes in as given; the SafeRel check belongs to the caller, before this call.
std::string Layout::Release(const std::string& id) const { return Join(Root, "releases", id); }
std::string Layout::Backups() const { return Join(Root, "backups"); }
std::string Layout::Bin() const { return Join(Root, "bin"); }
std::string Layout::LauncherPath(const std::string& name) const { return Join(Root, "bin", name); }
std::string Layout::CurrentFile() const { return Join(Root, "current.json"); }
std::string Layout::Data() const { return Join(Root, "data"); }
// The parts are passed singly and Join puts the native separator between them: "C:\Till" gives
// "C:\Till\data\state.json".
std::string Layout::StateFile() const { return Join(Root, "data", "state.json"); }
std::string Layout::Run() const { return Join(Root, "data", "run"); }
std::string Layout::JournalFile() const { return Join(Root, "data", "run", "upgrade.journal.json"); }
std::string Layout::StopFile() const { return Join(Root, "data", "run", "stop-request"); }
std::string Layout::StatusFile() const { return Join(Root, "data", "run", "status.json"); }
std::string Layout::PendingFile() const { return Join(Root, "data", "run", "update-pending.json"); }
std::string Layout::ResultFile() const { return Join(Root, "data", "run", "update-result.json"); }
std::string Layout::Logs() const { return Join(Root, "data", "logs"); }
// Names the file only; OpenInstallLog needs the Logs() folder to exist already.
std::string Layout::InstallLog() const { return Join(Root, "data", "logs", "install.log"); }
std::string Layout::InstallResult() const { return Join(Root, "data", "logs", "install-result.json"); }
std::string Layout::BridgeLog() const { return Join(Root, "data", "logs", "bridge.log"); }

}  // namespace bl
