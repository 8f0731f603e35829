#include "internal/base/walk.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "internal/base/path.h"

namespace fs = std::filesystem;

namespace bl {

namespace {

Result<void> walkFolder(const std::string& dir, const std::string& relBase, const WalkVisitor& visit, bool passOver) {
  std::error_code ec;
  std::vector<std::string> names;
  fs::directory_iterator it(ToPath(dir), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) names.push_back(FromPath(it->path().filename()));
  if (ec) {
    if (passOver) return Ok();
    return Fail(Error::FromCode(ec, "read folder " + dir));
  }
  std::sort(names.begin(), names.end());

  for (const auto& name : names) {
    WalkEntry e{relBase.empty() ? name : relBase + "/" + name, Join(dir, name), EntryKind::Other};
    auto st = fs::symlink_status(ToPath(e.path), ec);
    if (ec) {
      if (passOver) continue;
      return Fail(Error::FromCode(ec, "read " + e.path));
    }
    if (fs::is_regular_file(st))
      e.kind = EntryKind::File;
    else if (fs::is_directory(st))
      e.kind = EntryKind::Folder;
    auto go = visit(e);
    if (!go) return Fail(go.error());
    if (e.kind == EntryKind::Folder && *go) {
      if (auto ok = walkFolder(e.path, e.rel, visit, passOver); !ok) return ok;
    }
  }
  return Ok();
}

}  // namespace

Result<void> Walk(const std::string& dir, const WalkVisitor& visit, bool passOverUnreadable) {
  return walkFolder(dir, "", visit, passOverUnreadable);
}

}  // namespace bl
