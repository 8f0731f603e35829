/*
 * Derives the lock's names from the install root; LockName hashes the absolute path, so different
 * spellings can share one name, while LockFile joins the root as given.
 */
#include "internal/procs/lock.h"

#include "internal/base/abspath.h"
#include "internal/base/path.h"
#include "internal/base/sha256.h"

namespace bl {

std::string LockKey(const std::string& root) {
  std::string full = AbsolutePath(root).value_or(root);
  return SHA256Hex(full).substr(0, 12);
}

std::string LockName(const std::string& root) { return "Local\\BrightledgeEPOS-" + LockKey(root); }

std::string LockFile(const std::string& root) { return Join(root, "data", "run", "supervisor.lock"); }

}  // namespace bl
