// The uninstall entry on Windows: one key under HKEY_CURRENT_USER, so that Apps & features
// lists the till for the user it was installed for, and no administrator rights are needed.
#include <windows.h>

#include "internal/base/abspath.h"
#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/base/utf16.h"
#include "internal/plat/machine.h"
#include "internal/plat/uninstall_entry.h"

namespace bl {

namespace {

// The registry functions return their error code instead of setting the thread's last error, so
// the code is passed in.
Error regError(const std::string& op, LONG code) {
  return Error::FromCode(std::error_code(static_cast<int>(code), std::system_category()), op + "(HKCU\\" + kUninstallKey + ")");
}

// The values of the key, or nullopt when there is no key. Texts (REG_SZ, REG_EXPAND_SZ) and
// numbers (REG_DWORD) are read; a value of another type is passed over.
Result<std::optional<std::vector<EntryValue>>> readEntry() {
  HKEY key;
  LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, Widen(kUninstallKey).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key);
  // A missing key is an answer, not a failure: callers get an empty optional inside a successful
  // result.
  if (rc == ERROR_FILE_NOT_FOUND) return std::optional<std::vector<EntryValue>>{};
  if (rc != ERROR_SUCCESS) return Fail(regError("RegOpenKeyExW", rc));
  std::vector<EntryValue> out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    // A value name has at most 16383 characters, so this buffer holds the longest one with its
    // terminator.
    DWORD nameLen = 16384, type = 0, size = 0;
    // The first call passes no data buffer and learns only the type and the size in bytes.
    rc = RegEnumValueW(key, i, name, &nameLen, nullptr, &type, nullptr, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) {
      RegCloseKey(key);
      return Fail(regError("RegEnumValueW", rc));
    }
    // The extra character keeps the buffer from being empty when a value has no data.
    std::vector<BYTE> data(size + sizeof(wchar_t));
    // The first call overwrote nameLen with the length of the name; the second needs the full
    // capacity again or a longer buffer would look too short.
    nameLen = 16384;
    rc = RegEnumValueW(key, i, name, &nameLen, nullptr, &type, data.data(), &size);
    if (rc != ERROR_SUCCESS) {
      RegCloseKey(key);
      return Fail(regError("RegEnumValueW", rc));
    }
    EntryValue v{Narrow(std::wstring_view(name, nameLen)), std::nullopt, std::nullopt};
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      // The size is in bytes and usually counts the terminator: "0.9.0" is stored as 12 bytes, 6
      // characters, and loses its final zero below. Text stored without a terminator comes through
      // whole.
      std::wstring_view w(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
      while (!w.empty() && w.back() == L'\0') w.remove_suffix(1);
      v.text = Narrow(w);
    } else if (type == REG_DWORD && size == sizeof(DWORD)) {
      DWORD n;
      memcpy(&n, data.data(), sizeof n);
      v.number = n;
    } else {
      continue;
    }
    out.push_back(std::move(v));
  }
  RegCloseKey(key);
  // A key that exists but holds no readable values gives an empty list, which still counts as an
  // entry.
  return std::optional<std::vector<EntryValue>>{std::move(out)};
}

Result<void> deleteEntry() {
  LONG rc = RegDeleteTreeW(HKEY_CURRENT_USER, Widen(kUninstallKey).c_str());
  // A key that is already gone counts as deleted, so writeEntry and a restore to "no entry" work
  // on a clean system too.
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return Fail(regError("RegDeleteTreeW", rc));
  return Ok();
}

// The key replaced whole by exactly these values.
Result<void> writeEntry(const std::vector<EntryValue>& values) {
  // Deleting first keeps values of the earlier entry that are not in the new list from staying
  // behind.
  if (auto gone = deleteEntry(); !gone) return gone;
  HKEY key;
  LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, Widen(kUninstallKey).c_str(), 0, nullptr, 0,
                            KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return Fail(regError("RegCreateKeyExW", rc));
  for (const auto& v : values) {
    const std::wstring name = Widen(v.name);
    if (v.text) {
      const std::wstring w = Widen(*v.text);
      // REG_SZ data is measured in bytes with the terminator: 5 characters give (5 + 1) * 2 = 12.
      rc = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                          static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
    } else {
      DWORD n = v.number.value_or(0);
      rc = RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
    }
    if (rc != ERROR_SUCCESS) {
      RegCloseKey(key);
      return Fail(regError("RegSetValueExW " + v.name, rc));
    }
  }
  RegCloseKey(key);
  return Ok();
}

std::string absoluteRoot(const Layout& l) { return AbsolutePath(l.Root).value_or(l.Root); }

}  // namespace

Result<void> Windows::WriteUninstallEntry(const Layout& given, const UninstallInfo& info) {
  // The launcher's path is derived from the absolute root, so the registered commands work from
  // any current directory.
  const Layout l{absoluteRoot(given)};
  return writeEntry(WindowsUninstallValues(l.Root, l.LauncherPath(LauncherExe()), info, InstallDateToday()));
}

Result<void> Windows::BackupUninstallEntry(const std::string& folder) {
  auto entry = readEntry();
  if (!entry) return Fail(entry.error());
  // An absent key is saved as null, a key without values as an empty list, so restore can tell the
  // two apart.
  return WriteEntrySave(folder, *entry ? EntryValuesJson(**entry) : Json(nullptr));
}

Result<void> Windows::RestoreUninstallEntry(const std::string& folder) {
  auto save = ReadEntrySave(folder);
  if (!save) return Fail(save.error());
  if (!save->saved) return Ok();
  if (save->entry.is_null()) return deleteEntry();
  auto values = EntryValuesFrom(save->entry);
  // The saved values are decoded in full before writeEntry deletes the key, so a save that cannot
  // be decoded leaves the present entry in place.
  if (!values) return Fail(values.error());
  return writeEntry(*values);
}

// Only a text InstallLocation that is a different path makes an existing entry another root's;
// SamePath decides, not plain string equality. An entry without that value counts as this root's.
Result<bool> UninstallEntryNames(const Layout& l) {
  auto entry = readEntry();
  if (!entry) return Fail(entry.error());
  if (!*entry) return false;
  for (const auto& v : **entry)
    if (v.name == "InstallLocation" && v.text && !SamePath(*v.text, absoluteRoot(l))) return false;
  return true;
}

Result<void> Windows::RemoveUninstallEntry(const Layout& l) {
  auto names = UninstallEntryNames(l);
  if (!names) return Fail(names.error());
  // The check comes first because the key is shared by all roots of this user: deleting it unasked
  // would take another installation off the list.
  return *names ? deleteEntry() : Ok();
}

}  // namespace bl
