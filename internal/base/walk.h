// Folders: the entries of one folder as the system lists them, and the one depth-first walk
// over a tree, which tells files, folders and everything else apart without following links,
// entries of each folder in byte order of their names. Copying a tree, the backup and the
// rollback walk with it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "internal/base/result.h"

namespace bl {

// Other: anything that is neither a plain file nor a plain folder, such as a symbolic link,
// a Windows reparse point (junctions, links), a device, a pipe or a socket.
enum class EntryKind { File, Folder, Other, Missing };

// The entry itself, links not followed. An absent entry is Missing, not an error.
Result<EntryKind> KindOf(const std::string& path);

struct DirEntry {
  std::string name;
  EntryKind kind;
};
// The entries of a folder without "." and "..", in no particular order. The folder's handle
// is released on every way out.
Result<std::vector<DirEntry>> ReadDir(const std::string& path);

struct WalkEntry {
  std::string rel;   // "/"-separated, relative to the walked folder
  std::string path;  // full native path
  EntryKind kind;
};

// Called for every entry. A folder is entered when the visitor returns true; returning false
// passes over it (its contents are not visited); an error stops the walk with that error.
using WalkVisitor = std::function<Result<bool>(const WalkEntry&)>;

struct WalkOptions {
  // A folder or entry that cannot be read is skipped silently instead of stopping the walk.
  bool passOverUnreadable = false;
  // Called for each folder (the walked one first, as "") once its entries have been read and
  // before any of them is visited; an error stops the walk with that error.
  std::function<Result<void>(const std::string& rel)> folderRead;
};

// Walks the folder `dir` (which must exist). A folder that cannot be read stops the walk with
// the system's error ("read folder <dir>: reason"), unless it is passed over.
Result<void> Walk(const std::string& dir, const WalkVisitor& visit, const WalkOptions& options = {});

}  // namespace bl
