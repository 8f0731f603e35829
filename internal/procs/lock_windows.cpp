#include <windows.h>

#include <memory>
#include <mutex>

#include "internal/procs/lock.h"
#include "internal/base/utf16.h"

namespace bl {

Result<LockResult> TryLock(const std::string& root) {
  std::string name = LockName(root);
  std::wstring wname = Widen(name);
  // No security attributes: the handle is not inheritable, so no child keeps the lock.
  SetLastError(0);
  HANDLE h = CreateMutexW(nullptr, FALSE, wname.c_str());
  DWORD err = GetLastError();
  if (!h) return Fail(Error::FromCode(std::error_code(static_cast<int>(err), std::system_category()), "CreateMutexW(" + name + ")"));
  if (err == ERROR_ALREADY_EXISTS) {
    CloseHandle(h);
    return LockResult{};
  }
  // The release closes the handle once, however often it is called.
  auto once = std::make_shared<std::once_flag>();
  LockResult r;
  r.taken = true;
  r.release = [once, h] { std::call_once(*once, [h] { CloseHandle(h); }); };
  return r;
}

bool IsLocked(const std::string& root) {
  std::wstring wname = Widen(LockName(root));
  HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, wname.c_str());
  if (!h) return false;
  CloseHandle(h);
  return true;
}

}  // namespace bl
