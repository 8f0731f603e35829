#include "internal/base/fstree.h"

#include "internal/base/file.h"
#include "internal/base/fsutil.h"
#include "internal/base/path.h"

namespace bl {

// A tree serves only what lies inside it: a name that climbs out ("../x") or is absolute is
// refused, exactly as the installer's own embedded tree cannot reach outside itself.
Result<std::string> FolderTree::ReadFile(const std::string& rel) const {
  if (auto ok = SafeRel(rel); !ok) return Fail(ok.error());
  return ReadAll(Join(dir_, FromSlash(rel)));
}

Result<ReadCloserPtr> FolderTree::Open(const std::string& rel) const {
  if (auto ok = SafeRel(rel); !ok) return Fail(ok.error());
  return OpenFileReader(Join(dir_, FromSlash(rel)));
}

Result<ReadCloserPtr> OpenFileReader(const std::string& path) {
  auto f = File::OpenRead(path);
  if (!f) return Fail(f.error());
  return ReadCloserPtr(std::make_unique<File>(std::move(*f)));
}

}  // namespace bl
