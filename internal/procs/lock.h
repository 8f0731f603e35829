// The single-instance lock per install root, and ending a process by its number.
//
// Windows: a named mutex "Local\BrightledgeEPOS-<key>" that exists while its holder keeps a
// handle open; "Local\" puts it in the per-session namespace. Linux: an exclusive open file
// description lock (F_OFD_SETLK) on LockFile(root), a file of mode 0600 in the root's data/run,
// which the kernel frees when the holder ends, however it ends; the file itself stays. Only an
// account that can write data/run (or owns the file) can take it, so another account of the
// computer cannot squat it; the lock is seen across sessions of one host.
//
// Nothing is cached: the key and name are computed afresh on every call.
#pragma once

#include <functional>
#include <string>

#include "internal/base/result.h"

namespace bl {

// The root made absolute and cleaned (Windows: GetFullPathNameW, then Clean, because that
// call keeps a trailing backslash; Linux: joined to the working folder and cleaned
// lexically, without resolving links), or the root exactly as given when that fails; then
// SHA-256 of its UTF-8, the first 6 bytes as 12 lower-case hex characters. Letter case is
// not folded: C:\Till and c:\till give two keys.
std::string LockKey(const std::string& root);
// "Local\BrightledgeEPOS-" + LockKey(root): 34 characters (the Windows mutex).
std::string LockName(const std::string& root);
// root/data/run/supervisor.lock (the Linux lock's file).
std::string LockFile(const std::string& root);

struct LockResult {
  // Set only when taken; releases the lock. Calling it again does nothing. A holder that
  // never calls it keeps the lock until its process ends.
  std::function<void()> release;
  bool taken = false;
};
// Taken: release set. Held by another holder (another process, or an earlier TryLock of this
// one): not taken, no error. Any other failure: that error, nothing held (on Linux also a lock
// file that cannot be opened, such as another account's). The lock is never inherited by
// child processes. Linux: the folders up to data/run are made when missing.
Result<LockResult> TryLock(const std::string& root);

// True while some holder has the root's lock; every failure reads as "not held".
//
// Windows: OpenMutexW(SYNCHRONIZE) and the handle closed at once. For that instant the probe
// keeps the mutex in existence, so a TryLock racing with the end of the previous holder can
// find it existing and give up; the window is a few microseconds and left unguarded.
// Linux: the lock file opened for reading and asked with F_OFD_GETLK; the probe never takes
// the lock itself, so it can never make a TryLock fail. A file this account cannot read reads
// as not held.
bool IsLocked(const std::string& root);

// Ends the process with exit code 1 (TerminateProcess; SIGKILL on Linux). Numbers below 5
// (the system's own processes, and on Linux 0 and -1, which mean groups) are ignored, and
// every failure (no such process, access denied) is silent.
void Kill(int pid);

}  // namespace bl
