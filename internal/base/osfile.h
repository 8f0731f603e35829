// Native file handles behind one interface: the only place where files are opened, read,
// written, flushed and renamed through the system's own calls (CreateFileW on Windows,
// open(2) elsewhere). The records, the install log, atomic writes and the streams of
// nativefile.h all stand on it, because std::filesystem and <cstdio> do not give exactly
// what they need: flush to disk, replace-on-rename, appending without buffering, share modes,
// handles that children do not inherit. Paths are UTF-8; the Windows build converts them with
// Widen (wstr.h), never through the ANSI code page. Errors are "op(path): reason" and keep
// the system's code, so NotFound() works on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/base/result.h"

namespace bl::osfile {

// A file handle (a HANDLE on Windows, a descriptor elsewhere); -1 when none. Never inherited
// by child processes.
using Handle = intptr_t;
inline constexpr Handle kNoHandle = -1;

// Who else may open a file while we write it (Windows share modes; POSIX has none).
enum class Share {
  // Readers only: nobody writes, renames or deletes it meanwhile (an atomic write's ".tmp").
  kReaders,
  // Everyone: reading, writing, renaming and deleting all go on, so a copy never stands in
  // the way of another program or of a removal running at the same time.
  kAll,
};

// Opens an existing file for reading. Others may read, write, rename or delete it meanwhile
// (a reader must never stop a record from being replaced, nor a scan a removal).
Result<Handle> OpenRead(const std::string& path);
// Creates or truncates a file for writing. `perms` are Unix-style bits for a new file (the
// umask applies); on Windows only the owner-write bit counts (without it the file is created
// read-only). An existing read-only file cannot be opened this way.
Result<Handle> CreateTrunc(const std::string& path, int perms, Share share = Share::kReaders);
// Opens a file for appending, creating it (0644) when missing: every write lands at the end.
Result<Handle> OpenAppend(const std::string& path);

// Reads up to n bytes; 0 at the end of the file (or of a pipe whose writer has gone).
Result<size_t> Read(Handle h, char* buf, size_t n, const std::string& path);
// Writes all bytes: one system call unless the system accepts fewer bytes.
Result<void> WriteAll(Handle h, std::string_view bytes, const std::string& path);
// Flushes the file's data to the disk (FlushFileBuffers / fsync).
Result<void> Sync(Handle h, const std::string& path);
Result<void> Close(Handle h, const std::string& path);

// The open file's Unix-style permission bits (0777 mask). Windows has only the read-only
// attribute: 0444 when it is set, else 0666.
Result<int> Perms(Handle h, const std::string& path);
// The open file's size in bytes.
Result<int64_t> Size(Handle h, const std::string& path);

// One attempt to rename `from` to `to`, replacing an existing file at `to` (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING / rename(2)). Files and folders alike.
Result<void> Rename(const std::string& from, const std::string& to);

// The whole file (records, lists, manifests: files that fit in memory).
Result<std::string> ReadWhole(const std::string& path);

}  // namespace bl::osfile
