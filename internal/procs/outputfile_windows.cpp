#include <windows.h>

#include "internal/procs/subprocess.h"
#include "internal/base/utf16.h"

namespace bl {

Result<std::unique_ptr<OutputFile>> OutputFile::OpenAppend(const std::string& path) {
  // Append-only access: every write lands at the current end, even when the child writes
  // through its inherited copy at the same time. Full sharing lets people read the log and
  // lets it be renamed aside while it is open. Not inheritable (no security attributes).
  HANDLE h = CreateFileW(Widen(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(Error::Last("open(" + path + ")"));
  return std::unique_ptr<OutputFile>(new OutputFile(reinterpret_cast<intptr_t>(h)));
}

OutputFile::~OutputFile() { CloseHandle(reinterpret_cast<HANDLE>(h_)); }

void OutputFile::Write(std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  // One WriteFile for the whole text; a short write (a full disk) is continued.
  while (left > 0) {
    DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD done = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(h_), p, chunk, &done, nullptr) || done == 0) return;
    p += done;
    left -= done;
  }
}

}  // namespace bl
