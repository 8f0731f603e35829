// A depth-first walk over a folder tree that tells files, folders and everything else apart
// without following links, entries of each folder in byte order of their names. The backup
// and the rollback walk the venue's data with it.
#pragma once

#include <functional>
#include <string>

#include "internal/base/result.h"

namespace bl {

enum class EntryKind { File, Folder, Other };  // Other: links, devices, pipes, sockets

struct WalkEntry {
  std::string rel;   // "/"-separated, relative to the walked folder
  std::string path;  // full native path
  EntryKind kind;
};

// Called for every entry. A folder is entered when the visitor returns true; returning false
// passes over it (its contents are not visited); an error stops the walk with that error.
using WalkVisitor = std::function<Result<bool>(const WalkEntry&)>;

// Walks the folder `dir` (which must exist). A folder or entry that cannot be read stops the
// walk with the system's error, unless `passOverUnreadable`, when it is skipped silently.
Result<void> Walk(const std::string& dir, const WalkVisitor& visit, bool passOverUnreadable = false);

}  // namespace bl
