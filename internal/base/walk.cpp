/*
 * Walks a tree by recursion: each folder is read whole, sorted and announced through folderRead
 * before its entries are visited. An error from any level ends the levels above it too.
 */
#include "internal/base/walk.h"

#include <algorithm>

#include "internal/base/path.h"

namespace bl {

namespace {

Result<void> walkFolder(const std::string& dir, const std::string& relBase, const WalkVisitor& visit,
                        const WalkOptions& o) {
  auto entries = ReadDir(dir);
  if (!entries) {
    if (o.passOverUnreadable) return Ok();
    return Fail(Error::FromCode(entries.error().Code(), "read folder " + dir));
  }
  std::sort(entries->begin(), entries->end(), [](const auto& x, const auto& y) { return x.name < y.name; });
  if (o.folderRead)
    if (auto ok = o.folderRead(relBase); !ok) return ok;

  for (const auto& d : *entries) {
    // At the top relBase is empty, so "a" stays "a"; inside that folder, "b" becomes "a/b".
    WalkEntry e{relBase.empty() ? d.name : relBase + "/" + d.name, Join(dir, d.name), d.kind};
    auto go = visit(e);
    if (!go) return Fail(go.error());
    // A link arrives as Other, so even a visitor returning true does not lead through it.
    if (e.kind == EntryKind::Folder && *go) {
      if (auto ok = walkFolder(e.path, e.rel, visit, o); !ok) return ok;
    }
  }
  return Ok();
}

}  // namespace

Result<void> Walk(const std::string& dir, const WalkVisitor& visit, const WalkOptions& options) {
  return walkFolder(dir, "", visit, options);
}

}  // namespace bl
