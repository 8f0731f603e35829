// The single-instance lock per install root. Windows: a named mutex
// "Local\BrightledgeEPOS-<key>" that exists while its holder keeps a handle open. Linux: the
// same name bound as an abstract Unix socket ("\0BrightledgeEPOS-<key>"), which the kernel
// frees when the holder ends, however it ends: no file, nothing to clean up.
#pragma once

#include <functional>
#include <string>

#include "internal/core/error.h"

namespace bl {

// The root made absolute and cleaned by the system's full-path operation (the root as
// given when that fails), SHA-256 of its UTF-8, first 6 bytes as 12 lower-case hex
// characters. Letter case is not folded.
std::string LockKey(const std::string& root);
// "Local\BrightledgeEPOS-" + LockKey(root) (on Linux the socket name uses the part after "Local\").
std::string LockName(const std::string& root);

struct LockResult {
  std::function<void()> release;  // set only when taken; releases the lock
  bool taken = false;
};
// Taken: release set. Held by another process: not taken, no error. Anything else: the error.
Result<LockResult> TryLock(const std::string& root);

// True while some process holds the root's lock; every failure reads as "not held".
bool IsLocked(const std::string& root);

// Ends the process with exit code 1 (SIGKILL on Linux). Numbers below 5 are ignored, and
// every failure is silent.
void Kill(int pid);

}  // namespace bl
