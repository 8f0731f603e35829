// File primitives for everything the programs copy, compare, digest or remove under the
// install root. Stateless, safe to call from several threads on different paths. They
// return the operating system's error unchanged ("op(path): reason") unless a message is
// given here; none of them logs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/file.h"
#include "internal/base/result.h"

namespace bl {

// Copies the bytes of `src` to `dst` through a fixed buffer (parents created 0755), with the
// source's permission bits plus owner-write, so the copy is never read-only (on Windows: a
// read-only source gives a writable copy); flushed to disk and closed. The source is closed
// in every case. No verification, no times or other attributes. A failed copy can leave a
// partial destination. With `later`, the flush and the close are left to it.
Result<void> CopyFile(const std::string& src, const std::string& dst, FlushLater* later = nullptr);

// True when both files can be read and hold the same bytes. Reads both whole: for small files.
bool SameBytes(const std::string& a, const std::string& b);

// Copies every regular file under `src` to the same place under `dst` (links, Windows
// reparse points and special files skipped; folders made 0755, empty ones too), depth first
// in name order; the first error stops the walk. Returns the copied relative paths with "/"
// separators sorted in byte order ("B.txt" before "a.txt", "a.txt" before "a/b"); on error,
// what was copied so far and the error. With `later`, as for CopyFile.
struct CopyTreeResult {
  std::vector<std::string> copied;
  std::optional<Error> err;
};
CopyTreeResult CopyTree(const std::string& src, const std::string& dst, FlushLater* later = nullptr);

// For each relative path ("/"-separated) of `want`, the file under `dir` must have that
// SHA-256: "%s is missing" when it cannot be opened or read, "%s does not match its
// checksum" when it differs (the path as written in the map). The first failure ends the
// check. Files not in the map are ignored; an empty map always succeeds.
Result<void> CompareTrees(const std::string& dir, const std::map<std::string, std::string>& want);

// How RemoveAll retries: the system's 5 attempts, 300 ms apart, which cover files briefly
// held open by other programs. Tests shorten the delay or replace the sleep.
struct RemovePolicy {
  int attempts = 5;
  std::chrono::milliseconds delay{300};
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: really sleep
};

// Removes the path with everything under it; an absent path counts as removed. Links (and
// Windows junctions) are removed, never followed. On Windows a read-only file does not stop
// the removal. Each attempt removes all it can; the last attempt's first error is returned.
Result<void> RemoveAll(const std::string& path, const RemovePolicy& policy = {});

// Is `path` strictly inside `base`? Decided lexically on the cleaned paths, names compared
// without regard to (ASCII) letter case, as Windows does. False for the base itself, for a
// path that leaves it (".." or a child named "..x" alike), for different drives or shares,
// and when one path is absolute and the other is not.
bool IsUnder(const std::string& base, const std::string& path);

// Do `a` and `b` name the same place? Decided lexically, by the rules of IsUnder.
bool SamePath(const std::string& a, const std::string& b);

// Accepts only a plain "/"-separated relative path that stays inside its base; otherwise
// the error "unsafe path %q" (the path quoted by Quote). Rejected: the empty path, any "\",
// a leading "/", any ":" (drive letters, alternate data streams), and an element that is
// empty (doubled, leading or trailing "/"), "." or "..".
Result<void> SafeRel(const std::string& rel);

// True when the path's status can be read (links followed); any failure counts as absent.
bool Exists(const std::string& path);
// The same question with the system's answer: "stat(path): reason" when the status cannot be
// read (NotFound() for an absent path).
Result<void> FileStatus(const std::string& path);
// The time the file was last written (links followed); the same error as FileStatus.
Result<Clock::time_point> ModTime(const std::string& path);

// Small helpers shared by the rest of the code.
Result<void> MkdirAll(const std::string& path);  // 0755, with parents; an existing folder is fine
Result<void> MakeFolder(const std::string& path);  // one folder, 0755; an existing entry is an error
bool IsDir(const std::string& path);  // links followed; any failure reads as false
// One file, link or empty folder; absent is an error (NotFound()). On Windows a read-only
// file is removed too.
Result<void> RemoveFile(const std::string& path);
// Names of the entries of a folder, sorted in byte order.
Result<std::vector<std::string>> ListDir(const std::string& path);
// Size of a file in bytes.
Result<int64_t> FileSize(const std::string& path);
// Clears or sets the read-only state (owner-write bit; on Windows the read-only attribute).
Result<void> SetWritable(const std::string& path, bool writable);

}  // namespace bl
