// What an installed release takes on disk, as the list of installed programs shows it.
#pragma once

#include <cstdint>
#include <string>

#include "internal/core/layout.h"

namespace bl {

// The files of releases/<release> and of bin, in KiB (1024 bytes), rounded up. Entries that
// cannot be read count for nothing.
uint64_t InstalledKB(const Layout& l, const std::string& release);

}  // namespace bl
