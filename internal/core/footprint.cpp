#include "internal/core/footprint.h"

#include "internal/base/fsutil.h"
#include "internal/base/walk.h"

namespace bl {

uint64_t InstalledKB(const Layout& l, const std::string& release) {
  uint64_t bytes = 0;
  for (const std::string& dir : {l.Release(release), l.Bin()})
    (void)Walk(
        dir,
        [&](const WalkEntry& e) -> Result<bool> {
          if (e.kind == EntryKind::File)
            if (auto n = FileSize(e.path)) bytes += static_cast<uint64_t>(*n);
          return true;
        },
        WalkOptions{.passOverUnreadable = true});
  return (bytes + 1023) / 1024;
}

}  // namespace bl
