// What an installed release takes on disk, as the list of installed programs shows it, and
// the walk that sums a folder's files for it and for the backup's free-space estimate.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "internal/base/walk.h"
#include "internal/core/layout.h"

namespace bl {

// Bytes of the regular files under `dir` (0 when it is missing), passing over the entries
// `skip` names (a folder with all it holds) and what cannot be read.
uint64_t BytesUnder(const std::string& dir, const std::function<bool(const WalkEntry&)>& skip = {});

// The files of releases/<release> and of bin, in KiB (1024 bytes), rounded up. Entries that
// cannot be read count for nothing.
uint64_t InstalledKB(const Layout& l, const std::string& release);

}  // namespace bl
