// The stream over an osfile handle: the same on every system, since the system calls
// themselves sit in osfile_posix.cpp and osfile_windows.cpp.
#include "internal/base/nativefile.h"

#include <string_view>
#include <utility>

namespace bl {

Result<std::unique_ptr<NativeFile>> NativeFile::OpenRead(const std::string& path) {
  auto h = osfile::OpenRead(path);
  if (!h) return Fail(h.error());
  return std::unique_ptr<NativeFile>(new NativeFile(*h, path));
}

Result<std::unique_ptr<NativeFile>> NativeFile::Create(const std::string& path, int perms) {
  auto h = osfile::CreateTrunc(path, perms, osfile::Share::kAll);
  if (!h) return Fail(h.error());
  return std::unique_ptr<NativeFile>(new NativeFile(*h, path));
}

NativeFile::~NativeFile() { Close(); }

Result<size_t> NativeFile::Read(char* buf, size_t n) { return osfile::Read(h_, buf, n, path_); }

Result<void> NativeFile::WriteAll(const char* data, size_t n) {
  return osfile::WriteAll(h_, std::string_view(data, n), path_);
}

Result<void> NativeFile::Sync() {
  auto synced = osfile::Sync(h_, path_);
  // A stream has always named this step "sync(path)" in its errors, whatever the system's
  // call is called; the code (and so the reason) is the system's own.
  if (!synced) return Fail(Error::FromCode(synced.error().Code(), "sync(" + path_ + ")"));
  return Ok();
}

Result<int> NativeFile::Perms() { return osfile::Perms(h_, path_); }

Result<int64_t> NativeFile::Size() { return osfile::Size(h_, path_); }

Result<void> NativeFile::CloseChecked() {
  if (h_ == osfile::kNoHandle) return Ok();
  return osfile::Close(std::exchange(h_, osfile::kNoHandle), path_);
}

}  // namespace bl
