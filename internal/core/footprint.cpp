/*
 * Adds up file sizes by walking a folder, and turns the sums for a release and bin into KiB.
 */
#include "internal/core/footprint.h"

#include "internal/base/fsutil.h"

namespace bl {

uint64_t BytesUnder(const std::string& dir, const std::function<bool(const WalkEntry&)>& skip) {
  uint64_t total = 0;
  if (!IsDir(dir)) return 0;
  (void)Walk(
      dir,
      [&](const WalkEntry& e) -> Result<bool> {
        // Asked first, so a skipped folder is never entered.
        if (skip && skip(e)) return false;
        if (e.kind == EntryKind::Folder) return true;
        if (e.kind == EntryKind::File)
          if (auto size = FileSize(e.path)) total += static_cast<uint64_t>(*size);
        return false;
      },
      WalkOptions{.passOverUnreadable = true});
  return total;
}

uint64_t InstalledKB(const Layout& l, const std::string& release) {
  // Adding 1023 rounds up: 1024 bytes give 1, 1025 give 2.
  return (BytesUnder(l.Release(release)) + BytesUnder(l.Bin()) + 1023) / 1024;
}

}  // namespace bl
