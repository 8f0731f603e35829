/*
 * Carries out the file layer on Win32 handles: opening with chosen share modes, reading, writing,
 * scratch files, identities and renames. Named files are opened through create, whose handle a
 * File then keeps as a number in h_ next to path_, the name used in errors. A failing system call
 * goes straight to lastErr, which keeps the system's code and adds the step and path. Read,
 * WriteAll and Seek share the handle's one file position. CloseChecked puts h_ back to kNone,
 * after which IsOpen turns reads and writes away.
 */
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "internal/base/file.h"
#include "internal/base/utf16.h"

namespace bl {

namespace {

// Reads GetLastError before anything else can change it.
Error lastErr(const char* op, const std::string& path) {
  DWORD code = GetLastError();
  return Error::FromCode(std::error_code(int(code), std::system_category()), std::string(op) + "(" + path + ")");
}

// For calls refused before they reach the system: GetLastError would hold something unrelated, so
// the code is set by hand.
Error notOpen(const char* op, const std::string& path) {
  return Error::FromCode(std::error_code(ERROR_INVALID_HANDLE, std::system_category()), std::string(op) + "(" + path + ")");
}

HANDLE raw(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// FILE_SHARE_DELETE covers renaming as well as deleting, so a handle opened with this blocks
// neither.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// ReadFile and WriteFile take 32-bit counts.
constexpr size_t kMaxChunk = 0x40000000;

// Handles made with default security attributes are not inheritable, so a detached child
// never holds a record or the log open.
Result<intptr_t> create(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD attrs) {
  HANDLE h = CreateFileW(Widen(path).c_str(), access, share, nullptr, disposition, attrs, nullptr);
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with a null handle.
  if (h == INVALID_HANDLE_VALUE) return Fail(lastErr("open", path));
  return reinterpret_cast<intptr_t>(h);
}

}  // namespace

// The sequential flag is only a hint to the cache: Seek and ReadAt still work on this handle.
Result<File> File::OpenRead(const std::string& path) {
  auto h = create(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
  if (!h) return Fail(h.error());
  return File(*h, path);
}

// Leaves out FILE_SHARE_WRITE, so the content stays put while the handle is open: a new writer is
// refused, and the open itself fails if someone is already writing. Renaming and removing stay
// possible.
Result<File> File::OpenHeld(const std::string& path) {
  auto h = create(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (!h) return Fail(h.error());
  return File(*h, path);
}

// An empty folder name means the system's temporary folder. GetTempPathW ends its result with a
// backslash, while the other branch has to add one.
Result<File> File::CreateScratch(const std::string& in) {
  std::wstring dir;
  if (in.empty()) {
    wchar_t tmp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, tmp);
    // On success n is the length without the closing null, so it fits in MAX_PATH. A larger n is
    // the size needed, and tmp was not filled.
    if (n == 0 || n > MAX_PATH) return Fail(lastErr("GetTempPath", "scratch"));
    dir = tmp;
  } else {
    dir = Widen(in) + L"\\";
  }
  // The process id keeps two programs apart and the atomic counter two threads, as in
  // "bl-scratch-1234-0.tmp". Should the name exist after all, CREATE_NEW fails and leaves that
  // file alone.
  static std::atomic<unsigned> serial{0};
  std::wstring name = dir + L"bl-scratch-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(serial++) + L".tmp";
  // No sharing: nobody else opens it. Marked for deletion at once, so that it goes when the
  // handle is closed, also when the program ends; unlike FILE_FLAG_DELETE_ON_CLOSE the mark
  // can be taken back to keep it.
  HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_TEMPORARY, nullptr);
  if (h == INVALID_HANDLE_VALUE) return Fail(lastErr("open", "scratch"));
  FILE_DISPOSITION_INFO gone{TRUE};
  if (!SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone)) {
    // The error is taken before the cleanup calls can overwrite it. Without the mark, closing does
    // not remove the file, so it is deleted by name.
    auto err = lastErr("open", "scratch");
    CloseHandle(h);
    DeleteFileW(name.c_str());
    return Fail(err);
  }
  return File(reinterpret_cast<intptr_t>(h), "(scratch)");
}

// Needs the DELETE access that CreateScratch asked for. The steps run in order: set the
// attributes, take the deletion mark back, rename. With the mark still on, the file would vanish
// at the close.
Result<void> File::KeepScratchAs(const std::string& path, int perms) {
  if (!IsOpen()) return Fail(notOpen("rename", path));
  const std::wstring to = Widen(path);
  // Room for the structure, the name and its closing null. FileNameLength counts bytes without
  // that null: a name of 10 wide characters gives 20.
  std::vector<char> buf(sizeof(FILE_RENAME_INFO) + (to.size() + 1) * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buf.data());
  // An existing file at the new name makes the rename fail instead of being replaced.
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = nullptr;
  info->FileNameLength = DWORD(to.size() * sizeof(wchar_t));
  std::copy(to.begin(), to.end(), info->FileName);
  info->FileName[to.size()] = L'\0';
  HANDLE h = raw(h_);
  // A release file is no temporary one; read-only as Create makes it without owner-write.
  FILE_BASIC_INFO basic{};
  // The time fields stay zero, which tells the system to leave the file's times as they are.
  basic.FileAttributes = (perms & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  if (!SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic)) return Fail(lastErr("rename", path));
  FILE_DISPOSITION_INFO keep{FALSE}, gone{TRUE};
  if (!SetFileInformationByHandle(h, FileDispositionInfo, &keep, sizeof keep)) return Fail(lastErr("rename", path));
  if (!SetFileInformationByHandle(h, FileRenameInfo, info, DWORD(buf.size()))) {
    // Taken first, because setting the mark again may change the last error.
    auto err = lastErr("rename", path);
    SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    return Fail(err);
  }
  // Changed only after the rename has succeeded. From here on errors name the real path instead of
  // "(scratch)".
  path_ = path;
  return Ok();
}

// CREATE_ALWAYS empties an existing file. A read-only attribute given here binds later opens,
// while this handle can still write.
Result<File> File::Create(const std::string& path, int perms, Share share) {
  DWORD attrs = (perms & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  // Reading the attributes too: Identity asks for them on the same handle.
  auto h = create(path, GENERIC_WRITE | FILE_READ_ATTRIBUTES, share == Share::kAll ? kShareAll : FILE_SHARE_READ,
                  CREATE_ALWAYS, attrs);
  if (!h) return Fail(h.error());
  return File(*h, path);
}

// OPEN_ALWAYS creates a missing file and keeps the content of an existing one.
Result<File> File::OpenAppend(const std::string& path) {
  // FILE_APPEND_DATA without FILE_WRITE_DATA: the system puts every write at the end, also a
  // child's through its inherited copy. SYNCHRONIZE: a child may wait on its output handle.
  auto h = create(path, FILE_APPEND_DATA | SYNCHRONIZE, kShareAll, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  if (!h) return Fail(h.error());
  return File(*h, path);
}

Result<size_t> File::Read(char* buf, size_t n) {
  if (!IsOpen()) return Fail(notOpen("read", path_));
  // Capped before the cast: an n of 0x100000000 cut straight to 32 bits would be 0, and the empty
  // read would look like the end of the file. Callers have to accept short reads anyway.
  DWORD want = n > kMaxChunk ? DWORD(kMaxChunk) : DWORD(n);
  DWORD got = 0;
  if (!ReadFile(raw(h_), buf, want, &got, nullptr)) {
    // A pipe whose writer has gone is a plain end of stream.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return Fail(lastErr("read", path_));
  }
  return size_t(got);
}

// The handle is a synchronous one, so the call waits, and the system also moves the file position
// past the bytes read. A Read that follows goes on from there unless Seek comes first.
Result<size_t> File::ReadAt(uint64_t offset, char* buf, size_t n) {
  if (!IsOpen()) return Fail(notOpen("read", path_));
  OVERLAPPED at{};
  // The 64-bit offset is split in two: 0x100000005 becomes Offset 5 and OffsetHigh 1.
  at.Offset = DWORD(offset & 0xffffffffu);
  at.OffsetHigh = DWORD(offset >> 32);
  DWORD want = n > kMaxChunk ? DWORD(kMaxChunk) : DWORD(n);
  DWORD got = 0;
  if (!ReadFile(raw(h_), buf, want, &got, &at)) {
    // With an explicit offset, a read at or past the end fails with this code instead of
    // succeeding with 0 bytes. It is turned into the same 0 that Read gives.
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    return Fail(lastErr("read", path_));
  }
  return size_t(got);
}

Result<void> File::WriteAll(std::string_view bytes) {
  if (!IsOpen()) return Fail(notOpen("write", path_));
  while (!bytes.empty()) {
    DWORD want = bytes.size() > kMaxChunk ? DWORD(kMaxChunk) : DWORD(bytes.size());
    DWORD put = 0;
    if (!WriteFile(raw(h_), bytes.data(), want, &put, nullptr)) return Fail(lastErr("write", path_));
    // A write that succeeds without taking a byte would keep this loop going forever.
    if (put == 0) return Fail(Error::New("write(" + path_ + "): no bytes written"));
    bytes.remove_prefix(put);
  }
  return Ok();
}

// Flushing needs a handle with write access, so on a File from OpenRead this returns an error.
Result<void> File::Sync() {
  if (!FlushFileBuffers(raw(h_))) return Fail(lastErr("FlushFileBuffers", path_));
  return Ok();
}

Result<void> File::Seek(uint64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(raw(h_), to, nullptr, FILE_BEGIN)) return Fail(lastErr("seek", path_));
  return Ok();
}

// Windows has one read-only attribute in place of mode bits, so only two values come out, and 0200
// is the bit that tells them apart.
Result<int> File::Perms() {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(raw(h_), &info)) return Fail(lastErr("stat", path_));
  return (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
}

Result<int64_t> File::Size() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(raw(h_), &size)) return Fail(lastErr("stat", path_));
  return int64_t(size.QuadPart);
}

namespace {

Result<FileIdentity> identity(HANDLE h, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info;
  FILE_BASIC_INFO basic;
  // The second call is there for ChangeTime, which the first structure does not carry.
  if (!GetFileInformationByHandle(h, &info) || !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
    return Fail(lastErr("stat", path));
  FileIdentity id;
  id.volume = info.dwVolumeSerialNumber;
  // Widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and low 2 give
  // 0x100000002.
  id.index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.size = int64_t((uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  id.modified = basic.LastWriteTime.QuadPart;
  id.changed = basic.ChangeTime.QuadPart;
  return id;
}

}  // namespace

Result<FileIdentity> File::Identity() { return identity(raw(h_), path_); }

// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, so folders have an identity
// here too.
Result<FileIdentity> IdentityOf(const std::string& path) {
  // Attributes only: no share mode stands in the way, and nobody else's is disturbed.
  auto h = create(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  // create names its step "open". The error is rebuilt as "stat" with the same code, so NotFound()
  // still answers correctly.
  if (!h) return Fail(Error::FromCode(h.error().Code(), "stat(" + path + ")"));
  auto id = identity(raw(*h), path);
  CloseHandle(raw(*h));
  return id;
}

Result<void> File::CloseChecked() {
  if (!IsOpen()) return Ok();
  // h_ is cleared before the result is known, so a close is never tried twice on one handle value,
  // which the system may already have given to another file.
  if (!CloseHandle(raw(std::exchange(h_, kNone)))) return Fail(lastErr("close", path_));
  return Ok();
}

// Makes a single attempt. Without MOVEFILE_COPY_ALLOWED, moving a file to another volume fails
// instead of turning into a copy.
Result<void> RenameOnce(const std::string& from, const std::string& to) {
  if (!MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    return Fail(lastErr("rename", from + ", " + to));
  return Ok();
}

}  // namespace bl
