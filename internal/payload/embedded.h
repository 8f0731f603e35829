// The payload the running installer carries: the archive appended to its own executable,
// seen from the folder that holds this system's payload tree.
#pragma once

#include <memory>
#include <string>

#include "internal/base/fstree.h"

namespace bl {

// The top folder of this build's payload inside the archive: "data/windows" in the Windows
// build, "data/linux" in the Linux build (whose tree carries a Linux runtime entry).
const char* PayloadRoot();

// The tree below `root` of the archive at the end of `exe`. When the archive cannot be opened
// (no payload attached, a damaged index, an unreadable file), every read of the tree fails
// with that error, so the engine reports the installer file as damaged and logs why.
std::shared_ptr<const FileTree> EmbeddedPayload(const std::string& exe, const std::string& root);

}  // namespace bl
