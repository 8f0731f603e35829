// Whole-file replacement. Records and hand-over files are never edited in place: a reader
// sees either the old file or the new one.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "internal/base/result.h"

namespace bl {

// How RenameRetry retries. The defaults are the system's: 20 attempts, 250 ms apart. Tests
// shorten the delay or replace the sleep.
struct RetryPolicy {
  int attempts = 20;
  std::chrono::milliseconds delay{250};
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: really sleep
};

// Renames `from` to `to`, replacing an existing target file (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING on Windows, rename(2) elsewhere). Works for files and folders.
// Returns on the first success, else the last attempt's error.
Result<void> RenameRetry(const std::string& from, const std::string& to, const RetryPolicy& policy = {});

// 1. creates the parent folders (0755); 2. writes path+".tmp" (created or truncated, with
// `perms`; only owner-write matters on Windows); 3. flushes it to disk; 4. closes it;
// 5. RenameRetry onto `path`. The ".tmp" file is left behind only when a step fails.
Result<void> AtomicWrite(const std::string& path, std::string_view bytes, int perms = 0644,
                         const RetryPolicy& policy = {});

}  // namespace bl
