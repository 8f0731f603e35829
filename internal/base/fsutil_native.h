// The per-system layer under the file primitives (fsutil_posix.cpp, fsutil_windows.cpp):
// what a walk or a removal needs to know about one entry without following links.
#pragma once

#include <string>
#include <vector>

#include "internal/base/result.h"

namespace bl::native {

// Other: anything that is neither a plain file nor a plain folder, such as a symbolic link,
// a Windows reparse point (junctions, links), a device, a pipe or a socket.
enum class Kind { Missing, File, Dir, Other };

// The entry itself, links not followed. An absent entry is Missing, not an error.
Result<Kind> EntryKind(const std::string& path);

struct Entry {
  std::string name;
  Kind kind;
};
// The entries of a folder without "." and "..", in no particular order.
Result<std::vector<Entry>> ReadDir(const std::string& path);

// Creates one folder (0755 before the umask). An existing entry is an error.
Result<void> Mkdir(const std::string& path);

}  // namespace bl::native
