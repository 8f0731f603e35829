// The operating system's idea of a path made absolute, shared by the lock key and the
// process layer.
#pragma once

#include <optional>
#include <string>

namespace bl {

// `p` made absolute against the working folder and cleaned (no doubled, "." or trailing
// separators; ".." resolved lexically, links are not followed). Windows: GetFullPathNameW.
// nullopt when the system cannot do it (an empty path, an unreadable working folder).
std::optional<std::string> AbsolutePath(const std::string& p);

}  // namespace bl
