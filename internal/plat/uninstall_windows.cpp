#include <windows.h>

#include <string>

#include "internal/base/path.h"
#include "internal/base/utf16.h"
#include "internal/plat/uninstall.h"

namespace bl {

// Windows refuses to delete the file of a running program but lets it be renamed within its
// volume: it goes into the user's temporary folder under a name of its own, and is marked for
// deletion at the next restart (an administrator's right; for anyone else the temporary
// folder's own clean-up takes it). When the temporary folder is on another volume, the file
// can go nowhere, and that is the error.
namespace {

Result<std::string> tempFolder() {
  wchar_t temp[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) return Fail(Error::Last("GetTempPathW"));
  return Narrow(std::wstring_view(temp, n));
}

Result<std::wstring> volumeOf(const std::string& path) {
  wchar_t vol[MAX_PATH + 1];
  if (!GetVolumePathNameW(Widen(path).c_str(), vol, MAX_PATH + 1))
    return Fail(Error::Last("GetVolumePathNameW(" + Quote(path) + ")"));
  return std::wstring(vol);
}

}  // namespace

Result<void> CanRemoveRunningProgram(const std::string& path) {
  auto temp = tempFolder();
  if (!temp) return Fail(temp.error());
  auto a = volumeOf(path), b = volumeOf(*temp);
  if (!a) return Fail(a.error());
  if (!b) return Fail(b.error());
  if (CompareStringOrdinal(a->c_str(), -1, b->c_str(), -1, TRUE) != CSTR_EQUAL)
    return Fail(Quote(path) + " is not on the drive of the temporary folder " + Quote(*temp));
  return Ok();
}

Result<void> RemoveRunningProgram(const std::string& path) {
  auto temp = tempFolder();
  if (!temp) return Fail(temp.error());
  const std::string aside = Join(*temp,
                                 "brightledge-epos-removed-" + std::to_string(GetCurrentProcessId()) + "-" +
                                     std::to_string(GetTickCount64()) + ".exe");
  if (!MoveFileExW(Widen(path).c_str(), Widen(aside).c_str(), MOVEFILE_REPLACE_EXISTING))
    return Fail(Error::Last("MoveFileExW(" + Quote(path) + ", " + Quote(aside) + ")"));
  (void)MoveFileExW(Widen(aside).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return Ok();
}

}  // namespace bl
