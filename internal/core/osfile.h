// Native file handles behind one interface: the few calls that the records, the install log
// and the payload reader need and that std::filesystem and <cstdio> do not give exactly
// (flush to disk, replace-on-rename, appending without buffering, handles that children do
// not inherit). Paths are UTF-8; the Windows build converts them to wide strings, never
// through the ANSI code page. Errors are "op(path): reason" and keep the system's code, so
// NotFound() works on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "internal/core/error.h"

namespace bl::osfile {

// A file handle (a HANDLE on Windows, a descriptor elsewhere); -1 when none. Never inherited
// by child processes.
using Handle = intptr_t;
inline constexpr Handle kNoHandle = -1;

// Opens an existing file for reading. Others may read, write, rename or delete it meanwhile
// (a reader must never stop a record from being replaced).
Result<Handle> OpenRead(const std::string& path);
// Creates or truncates a file for writing. `perms` applies when it is created; on Windows only
// the owner-write bit counts (without it the file is read-only).
Result<Handle> CreateTrunc(const std::string& path, int perms);
// Opens a file for appending, creating it (0644) when missing: every write lands at the end.
Result<Handle> OpenAppend(const std::string& path);

// Reads up to n bytes; 0 at the end of the file.
Result<size_t> Read(Handle h, char* buf, size_t n, const std::string& path);
// Writes all bytes: one system call unless the system accepts fewer bytes.
Result<void> WriteAll(Handle h, std::string_view bytes, const std::string& path);
// Flushes the file's data to the disk (FlushFileBuffers / fsync).
Result<void> Sync(Handle h, const std::string& path);
Result<void> Close(Handle h, const std::string& path);

// One attempt to rename `from` to `to`, replacing an existing file at `to` (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING / rename(2)). Files and folders alike.
Result<void> Rename(const std::string& from, const std::string& to);

}  // namespace bl::osfile

namespace bl::osfile {

// The whole file (records, lists: small files).
Result<std::string> ReadWhole(const std::string& path);

}  // namespace bl::osfile
