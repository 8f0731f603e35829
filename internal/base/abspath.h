// The operating system's idea of a path made absolute, shared by the lock key and the
// process layer, and a path's one true spelling, by which two spellings of a folder are
// known to be the same folder.
#pragma once

#include <optional>
#include <string>

namespace bl {

// `p` made absolute against the working folder and cleaned (no doubled, "." or trailing
// separators; ".." resolved lexically, links are not followed). Windows: GetFullPathNameW.
// nullopt when the system cannot do it (an empty path, an unreadable working folder).
std::optional<std::string> AbsolutePath(const std::string& p);

// `p` made absolute with every link, junction and other spelling of its existing part
// resolved as the system resolves it (Linux: realpath; Windows: the handle's final path, long
// names in their stored case), and the part that does not exist yet appended and cleaned.
// So a root given through a symbolic link, as a relative path or with "..", comes out the
// same as the real folder's path. Falls back to AbsolutePath where the system will not say
// (an unreadable folder; on Windows also a mapped drive, which keeps its letter).
std::optional<std::string> CanonicalPath(const std::string& p);

}  // namespace bl
