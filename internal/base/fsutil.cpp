// The file primitives that are the same on every system; the system calls themselves sit in
// fsutil_posix.cpp, fsutil_windows.cpp and file_*.cpp.
#include "internal/base/fsutil.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "internal/base/file.h"
#include "internal/base/path.h"
#include "internal/base/sha256.h"
#include "internal/base/walk.h"

namespace bl {

Result<void> CopyFile(const std::string& src, const std::string& dst, FlushLater* later) {
  auto in = File::OpenRead(src);
  if (!in) return Fail(in.error());
  auto perms = in->Perms();
  if (!perms) return Fail(perms.error());
  if (auto made = MkdirAll(Dir(dst)); !made) return made;
  // Owner-write always: a copy that came out read-only would stop the next update or
  // rollback from replacing it. Every share mode: a copy never stands in the way of a removal.
  return StreamToFile(*in, dst, *perms | 0200, Share::kAll, later);
}

bool SameBytes(const std::string& a, const std::string& b) {
  auto x = ReadAll(a);
  if (!x) return false;
  auto y = ReadAll(b);
  return y && *x == *y;
}

CopyTreeResult CopyTree(const std::string& src, const std::string& dst, FlushLater* later) {
  CopyTreeResult r;
  WalkOptions o;
  // Each folder is read before its copy is made, so a source that cannot be read leaves no
  // empty copy behind.
  o.folderRead = [&](const std::string& rel) { return MkdirAll(rel.empty() ? dst : Join(dst, FromSlash(rel))); };
  auto walked = Walk(
      src,
      [&](const WalkEntry& e) -> Result<bool> {
        if (e.kind == EntryKind::Folder) return true;
        // Links, reparse points and special files are not part of any tree we copy.
        if (e.kind != EntryKind::File) return false;
        if (auto c = CopyFile(e.path, Join(dst, FromSlash(e.rel)), later); !c) return Fail(c.error());
        r.copied.push_back(e.rel);
        return true;
      },
      o);
  if (!walked) r.err = walked.error();
  // The walk went in name order folder by folder; the list is wanted in plain byte order
  // ("a.txt" sorts before "a/b.txt", which the walk met first).
  std::sort(r.copied.begin(), r.copied.end());
  return r;
}

Result<void> CompareTrees(const std::string& dir, const std::map<std::string, std::string>& want) {
  for (const auto& [rel, digest] : want) {
    auto got = SHA256File(Join(dir, FromSlash(rel)));
    if (!got) return Fail(rel + " is missing");
    if (*got != digest) return Fail(rel + " does not match its checksum");
  }
  return Ok();
}

namespace {

// One attempt: removes everything it can and returns the first error.
Result<void> removeTree(const std::string& path) {
  auto kind = KindOf(path);
  if (!kind) return Fail(kind.error());
  if (*kind == EntryKind::Missing) return Ok();
  std::optional<Error> first;
  if (*kind == EntryKind::Folder) {
    auto entries = ReadDir(path);
    if (!entries) {
      first = entries.error();
    } else {
      for (const auto& e : *entries)
        if (auto r = removeTree(Join(path, e.name)); !r && !first) first = r.error();
    }
  }
  if (first) return Fail(*first);
  auto r = RemoveFile(path);
  if (!r && r.error().NotFound()) return Ok();  // someone else was quicker
  return r;
}

}  // namespace

Result<void> RemoveAll(const std::string& path, const RemovePolicy& policy) {
  Result<void> last = Ok();
  for (int attempt = 1; attempt <= std::max(policy.attempts, 1); ++attempt) {
    if (attempt > 1) {
      if (policy.sleep) policy.sleep(policy.delay);
      else std::this_thread::sleep_for(policy.delay);
    }
    last = removeTree(path);
    if (last) return last;
  }
  return last;
}

namespace {

// A cleaned path taken apart: its volume ("C:", "\\server\share"; none on POSIX), whether it
// starts at a root, and its elements.
struct Parts {
  std::string volume;
  bool rooted = false;
  std::vector<std::string> elems;
};

Parts split(const std::string& path) {
  const char sep = PathSep();
  std::string c = Clean(path);
  Parts p;
  size_t i = 0;
  if (sep == '\\') {
    if (c.size() >= 2 && c[1] == ':') {
      i = 2;
    } else if (c.size() >= 2 && c[0] == '\\' && c[1] == '\\') {
      size_t server = c.find('\\', 2);
      size_t share = server == std::string::npos ? std::string::npos : c.find('\\', server + 1);
      i = share == std::string::npos ? c.size() : share;
    }
    p.volume = c.substr(0, i);
  }
  if (i < c.size() && c[i] == sep) {
    p.rooted = true;
    ++i;
  }
  while (i < c.size()) {
    size_t j = c.find(sep, i);
    if (j == std::string::npos) j = c.size();
    std::string e = c.substr(i, j - i);
    if (!e.empty() && e != ".") p.elems.push_back(std::move(e));
    i = j + 1;
  }
  return p;
}

bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

bool SamePath(const std::string& a, const std::string& b) {
  Parts x = split(a), y = split(b);
  if (!sameName(x.volume, y.volume) || x.rooted != y.rooted || x.elems.size() != y.elems.size()) return false;
  for (size_t k = 0; k < x.elems.size(); ++k)
    if (!sameName(x.elems[k], y.elems[k])) return false;
  return true;
}

bool IsUnder(const std::string& base, const std::string& path) {
  Parts b = split(base), p = split(path);
  if (!sameName(b.volume, p.volume) || b.rooted != p.rooted) return false;
  // The relative path from base to path begins with ".." unless every element of the base
  // is matched; what remains must be something, and must not itself start with "..".
  if (p.elems.size() <= b.elems.size()) return false;
  for (size_t k = 0; k < b.elems.size(); ++k)
    if (!sameName(b.elems[k], p.elems[k])) return false;
  return p.elems[b.elems.size()].rfind("..", 0) != 0;
}

Result<void> SafeRel(const std::string& rel) {
  auto unsafe = [&] { return Fail("unsafe path " + Quote(rel)); };
  if (rel.empty() || rel.find('\\') != std::string::npos || rel[0] == '/' || rel.find(':') != std::string::npos)
    return unsafe();
  size_t i = 0;
  for (;;) {
    size_t j = rel.find('/', i);
    std::string_view e(rel.data() + i, (j == std::string::npos ? rel.size() : j) - i);
    if (e.empty() || e == "." || e == "..") return unsafe();
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return Ok();
}

Result<void> MkdirAll(const std::string& path) {
  if (IsDir(path)) return Ok();
  std::string parent = Dir(path);
  if (parent != Clean(path)) {
    if (auto r = MkdirAll(parent); !r) return r;
  }
  auto made = MakeFolder(path);
  // Made meanwhile by someone else: just as good.
  if (!made && IsDir(path)) return Ok();
  return made;
}

Result<std::vector<std::string>> ListDir(const std::string& path) {
  auto entries = ReadDir(path);
  if (!entries) return Fail(entries.error());
  std::vector<std::string> names;
  names.reserve(entries->size());
  for (auto& e : *entries) names.push_back(std::move(e.name));
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace bl
