/*
 * Carries out the file operations on Win32 handles. A path is widened from UTF-8 to UTF-16 just
 * before the system call, and a failed call becomes an Error that names the step and the path and
 * keeps the system's code. The opening functions share one helper and hand the caller a handle
 * that stays open until Close; a failed read, write or flush does not close it.
 */
#include <windows.h>

#include "internal/base/osfile.h"
#include "internal/base/utf16.h"

namespace bl::osfile {

namespace {

// Reads GetLastError before anything else can change it.
Error lastErr(const char* op, const std::string& path) {
  DWORD code = GetLastError();
  return Error::FromCode(std::error_code(int(code), std::system_category()), std::string(op) + "(" + path + ")");
}

HANDLE raw(Handle h) { return reinterpret_cast<HANDLE>(h); }

// Delete sharing lets others rename or delete the file while it is open here; without it they
// would get a sharing violation.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ReadFile and WriteFile take 32-bit counts.
constexpr size_t kMaxChunk = 0x40000000;

// Handles made with default security attributes are not inheritable, so a detached child
// never holds a record or the log open.
Result<Handle> create(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD attrs) {
  HANDLE h = CreateFileW(Widen(path).c_str(), access, share, nullptr, disposition, attrs, nullptr);
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null.
  if (h == INVALID_HANDLE_VALUE) return Fail(lastErr("open", path));
  return reinterpret_cast<Handle>(h);
}

}  // namespace

Result<Handle> OpenRead(const std::string& path) {
  return create(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
}

Result<Handle> CreateTrunc(const std::string& path, int perms, Share share) {
  // Windows keeps just the owner's write bit of perms: 0444 gives a read-only file, 0644 a normal
  // one. The attribute binds later opens; the handle made here can still write.
  DWORD attrs = (perms & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  return create(path, GENERIC_WRITE, share == Share::kAll ? kShareAll : FILE_SHARE_READ, CREATE_ALWAYS, attrs);
}

Result<Handle> OpenAppend(const std::string& path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA: the system puts every write at the end.
  return create(path, FILE_APPEND_DATA, kShareAll, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
}

Result<size_t> Read(Handle h, char* buf, size_t n, const std::string& path) {
  // Capped before the cast, as a plain cast of 0x100000000 to DWORD gives 0 and the empty read
  // would look like the end of the stream.
  DWORD want = n > kMaxChunk ? DWORD(kMaxChunk) : DWORD(n);
  DWORD got = 0;
  if (!ReadFile(raw(h), buf, want, &got, nullptr)) {
    // A pipe whose writer has gone is a plain end of stream.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return Fail(lastErr("read", path));
  }
  return size_t(got);
}

Result<void> WriteAll(Handle h, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    DWORD want = bytes.size() > kMaxChunk ? DWORD(kMaxChunk) : DWORD(bytes.size());
    DWORD put = 0;
    if (!WriteFile(raw(h), bytes.data(), want, &put, nullptr)) return Fail(lastErr("write", path));
    // Without this check a write that succeeds but takes nothing would repeat forever.
    if (put == 0) return Fail(Error::New("write(" + path + "): no bytes written"));
    bytes.remove_prefix(put);
  }
  return Ok();
}

Result<void> Sync(Handle h, const std::string& path) {
  if (!FlushFileBuffers(raw(h))) return Fail(lastErr("FlushFileBuffers", path));
  return Ok();
}

Result<void> Close(Handle h, const std::string& path) {
  if (!CloseHandle(raw(h))) return Fail(lastErr("close", path));
  return Ok();
}

Result<int> Perms(Handle h, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(raw(h), &info)) return Fail(lastErr("stat", path));
  // The single read-only attribute stands for all three write bits, so no other modes come back.
  return (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
}

Result<int64_t> Size(Handle h, const std::string& path) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(raw(h), &size)) return Fail(lastErr("stat", path));
  return int64_t(size.QuadPart);
}

Result<void> Rename(const std::string& from, const std::string& to) {
  // Replaces an existing target. Copying is not allowed by the flags, so a move to another volume
  // fails rather than turning into a copy.
  if (!MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return Fail(lastErr("rename", from + ", " + to));
  return Ok();
}

}  // namespace bl::osfile
