// Folders on Linux and other POSIX systems.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "internal/base/walk.h"

namespace bl {

namespace {

Error osError(const char* op, const std::string& path) { return Error::Last(std::string(op) + "(" + path + ")"); }

EntryKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::File;
  if (S_ISDIR(mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

// unique_ptr skips its deleter for a null pointer, so a failed opendir never reaches closedir.
struct CloseDir {
  void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

Result<EntryKind> KindOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    // ENOTDIR means that something earlier in the path is not a folder, so "file/x" counts as
    // Missing as well.
    if (errno == ENOENT || errno == ENOTDIR) return EntryKind::Missing;
    return Fail(osError("lstat", path));
  }
  return kindOf(st.st_mode);
}

Result<std::vector<DirEntry>> ReadDir(const std::string& path) {
  std::unique_ptr<DIR, CloseDir> d(::opendir(path.c_str()));
  if (!d) return Fail(osError("open", path));
  std::vector<DirEntry> out;
  for (;;) {
    // readdir returns null both at the end and on failure, and sets errno only on failure; without
    // this reset an older errno would look like an error.
    errno = 0;
    struct dirent* e = ::readdir(d.get());
    if (!e) {
      if (errno != 0) return Fail(osError("readdir", path));
      break;
    }
    // Copied at once, since the next readdir may overwrite the entry.
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind;
    switch (e->d_type) {
      case DT_REG: kind = EntryKind::File; break;
      case DT_DIR: kind = EntryKind::Folder; break;
      case DT_UNKNOWN: {
        // Some file systems do not fill d_type: ask for the entry itself.
        auto k = KindOf(path + "/" + name);
        if (!k) return Fail(k.error());
        kind = *k;
        break;
      }
      default: kind = EntryKind::Other;
    }
    // An entry removed between readdir and the lstat in KindOf comes back as Missing and is left
    // out.
    if (kind != EntryKind::Missing) out.push_back({std::move(name), kind});
  }
  return out;
}

}  // namespace bl
