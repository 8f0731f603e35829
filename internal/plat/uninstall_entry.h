// The till's entry in the system's list of installed programs, through which an administrator
// (or a deployment tool) sees the installed version and removes the till.
//
// Windows: the per-user key HKEY_CURRENT_USER\<kUninstallKey> (Apps & features lists it for
// this user) with the values of WindowsUninstallValues. Linux: the desktop entry
// <applications>/brightledge-epos-uninstall.desktop ("Uninstall Brightledge EPOS", run in a
// terminal, where it asks first), carrying the same values as X-Brightledge-* keys.
//
// Around an installation the entry is saved into the backup (kUninstallSaveFile: the entry
// in the system's own form, or null when there was none) and a rollback puts that back. An
// entry is removed only for the root it names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/json.h"
#include "internal/base/result.h"
#include "internal/engine/platform.h"

namespace bl {

inline constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\BrightledgeEPOS";
inline constexpr const char* kUninstallEntryFile = "brightledge-epos-uninstall.desktop";
inline constexpr const char* kUninstallSaveFile = "uninstall-entry.json";
inline constexpr const char* kPublisher = "Brightledge";

// One value of the Windows key: a text (REG_SZ) or a number (REG_DWORD).
struct EntryValue {
  std::string name;
  std::optional<std::string> text;
  std::optional<uint32_t> number;
  bool operator==(const EntryValue&) const = default;
};

// The key's values for the root (absolute) and its launcher `exe`, in this order:
// DisplayName "Brightledge EPOS", DisplayVersion (the app version), ReleaseId (the release id,
// which tells two builds of one app version apart), Publisher "Brightledge", InstallLocation
// (the root), DisplayIcon ("<exe>,0"), EstimatedSize (KiB), UninstallString
// ("<exe>" uninstall --root <root>, the root quoted by the MSVC rules), QuietUninstallString
// (the same and --silent), InstallDate (YYYYMMDD, local), NoModify 1, NoRepair 1.
std::vector<EntryValue> WindowsUninstallValues(const std::string& root, const std::string& exe,
                                               const UninstallInfo& info, const std::string& installDate);

// The Linux desktop entry's text for the root (absolute) and its launcher: Exec runs the
// uninstall in a terminal; X-Brightledge-<name> carries each of the Windows values above but
// the icon, the date and the two flags. (Linux)
std::string LinuxUninstallEntryText(const std::string& root, const std::string& exe, const UninstallInfo& info);

// The values as saved in a backup ({"values": [{"name", "text" | "number"}]}), and back; a
// value with neither, or of another shape, is a decoding error.
Json EntryValuesJson(const std::vector<EntryValue>& values);
Result<std::vector<EntryValue>> EntryValuesFrom(const Json& j);

// The save in `folder`: {"entry": the system's form, or null when there was no entry}.
Result<void> WriteEntrySave(const std::string& folder, const Json& entryOrNull);
struct EntrySave {
  bool saved = false;  // the folder holds a save at all
  Json entry;          // null: there was no entry
};
// No save file: saved false. A save that cannot be read or decoded is an error.
Result<EntrySave> ReadEntrySave(const std::string& folder);

// Is there an entry, and does it name this root (or no root at all)?
Result<bool> UninstallEntryNames(const Layout& l);

// After an online update: the entry rewritten with the release now in force, when there is an
// entry and it names this root; otherwise nothing is written (an installation that never had
// an entry does not get one, another root's entry stays).
Result<void> RefreshUninstallEntry(Platform& plat, const Layout& l, const UninstallInfo& info);

// The present local date as YYYYMMDD.
std::string InstallDateToday();

}  // namespace bl
