// The file primitives' system layer on Linux and other POSIX systems.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "internal/base/fsutil.h"
#include "internal/base/fsutil_native.h"

namespace bl {

namespace {

Error osError(const char* op, const std::string& path) { return Error::Last(std::string(op) + "(" + path + ")"); }

native::Kind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return native::Kind::File;
  if (S_ISDIR(mode)) return native::Kind::Dir;
  return native::Kind::Other;
}

}  // namespace

namespace native {

Result<Kind> EntryKind(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Kind::Missing;
    return Fail(osError("lstat", path));
  }
  return kindOf(st.st_mode);
}

Result<std::vector<Entry>> ReadDir(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return Fail(osError("open", path));
  std::vector<Entry> out;
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(d);
    if (!e) {
      if (errno != 0) {
        Error err = osError("readdir", path);
        ::closedir(d);
        return Fail(err);
      }
      break;
    }
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    Kind kind;
    switch (e->d_type) {
      case DT_REG: kind = Kind::File; break;
      case DT_DIR: kind = Kind::Dir; break;
      case DT_UNKNOWN: {
        // Some file systems do not fill d_type: ask for the entry itself.
        auto k = EntryKind(path + "/" + name);
        if (!k) {
          ::closedir(d);
          return Fail(k.error());
        }
        kind = *k;
        break;
      }
      default: kind = Kind::Other;
    }
    if (kind != Kind::Missing) out.push_back({std::move(name), kind});
  }
  ::closedir(d);
  return out;
}

Result<void> Mkdir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) return Fail(osError("mkdir", path));
  return Ok();
}

}  // namespace native

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool IsDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<void> RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return Ok();
  // unlink(2) of a folder fails with EISDIR on Linux and EPERM elsewhere; only then is
  // rmdir's answer the one that counts.
  if (errno != EISDIR && errno != EPERM) return Fail(osError("remove", path));
  if (::rmdir(path.c_str()) == 0) return Ok();
  return Fail(osError("remove", path));
}

Result<int64_t> FileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Fail(osError("stat", path));
  return static_cast<int64_t>(st.st_size);
}

Result<void> SetWritable(const std::string& path, bool writable) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Fail(osError("stat", path));
  mode_t mode = st.st_mode & 07777;
  mode = writable ? (mode | S_IWUSR) : (mode & ~S_IWUSR);
  if (::chmod(path.c_str(), mode) != 0) return Fail(osError("chmod", path));
  return Ok();
}

}  // namespace bl
