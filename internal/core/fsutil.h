// File primitives for everything the programs copy, compare, digest or remove under the
// install root. Stateless, safe to call from several threads on different paths. They
// return the operating system's error unchanged unless a message is given here; none of
// them logs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "internal/core/error.h"

namespace bl {

// Copies the bytes of `src` to `dst` (parents created 0755), with the source's permission
// bits plus owner-write, so the copy is never read-only; flushed to disk. No verification.
// A failed copy can leave a partial destination.
Result<void> CopyFile(const std::string& src, const std::string& dst);

// True when both files can be read and hold the same bytes. Reads both whole: for small files.
bool SameBytes(const std::string& a, const std::string& b);

// Copies every regular file under `src` to the same place under `dst` (links and special
// files skipped; folders made 0755), depth first in name order. Returns the copied relative
// paths with "/" separators sorted in byte order; on error, what was copied so far and the error.
struct CopyTreeResult {
  std::vector<std::string> copied;
  std::optional<Error> err;
};
CopyTreeResult CopyTree(const std::string& src, const std::string& dst);

// For each relative path ("/"-separated) of `want`, the file under `dir` must have that
// SHA-256: "%s is missing" when it cannot be read, "%s does not match its checksum" when it
// differs. Files not in the map are ignored.
Result<void> CompareTrees(const std::string& dir, const std::map<std::string, std::string>& want);

// Removes the path with everything under it: up to 5 attempts 300 ms apart; an absent path
// counts as removed.
Result<void> RemoveAll(const std::string& path);

// Lexically (cleaned, letter case ignored as Windows does): is `path` strictly inside `base`?
bool IsUnder(const std::string& base, const std::string& path);

// Accepts only a plain "/"-separated relative path that stays inside its base; otherwise the
// error "unsafe path %q".
Result<void> SafeRel(const std::string& rel);

// True when the path's status can be read.
bool Exists(const std::string& path);

// Small helpers shared by the rest of the code.
Result<void> MkdirAll(const std::string& path);  // 0755, with parents; an existing folder is fine
Result<std::string> ReadAll(const std::string& path);
bool IsDir(const std::string& path);
Result<void> RemoveFile(const std::string& path);  // one file or empty folder; absent is an error
// Names of the entries of a folder, sorted in byte order.
Result<std::vector<std::string>> ListDir(const std::string& path);
// Size of a file in bytes.
Result<int64_t> FileSize(const std::string& path);
// Clears or sets the read-only state (owner-write bit).
Result<void> SetWritable(const std::string& path, bool writable);

}  // namespace bl
