// The parts of the file layer that are the same on every system; the system calls themselves
// sit in file_posix.cpp and file_windows.cpp.
#include "internal/base/file.h"

#include <utility>
#include <vector>

#include "internal/base/parallel.h"

namespace bl {

File::File(File&& o) noexcept : h_(std::exchange(o.h_, kNone)), path_(std::move(o.path_)) {}

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    Close();
    h_ = std::exchange(o.h_, kNone);
    path_ = std::move(o.path_);
  }
  return *this;
}

File::~File() { Close(); }

Result<std::string> ReadAll(const std::string& path) {
  auto f = File::OpenRead(path);
  if (!f) return Fail(f.error());
  std::string out;
  // One allocation for the usual case; a file that grows meanwhile is still read whole.
  if (auto size = f->Size(); size && *size > 0) out.reserve(static_cast<size_t>(*size));
  char buf[64 * 1024];
  for (;;) {
    auto n = f->Read(buf, sizeof buf);
    if (!n) return Fail(n.error());
    if (*n == 0) break;
    out.append(buf, *n);
  }
  return out;  // a read-only handle has nothing left to lose when it closes
}

Result<void> CopyStream(Reader& src, File& dst) {
  std::vector<char> buf(kStreamBuffer);
  for (;;) {
    auto n = src.Read(buf.data(), buf.size());
    if (!n) return Fail(n.error());
    if (*n == 0) return Ok();
    if (auto w = dst.WriteAll(std::string_view(buf.data(), *n)); !w) return w;
  }
}

Result<void> StreamToFile(ReadCloser& src, const std::string& dst, int perms, Share share, FlushLater* later) {
  auto out = File::Create(dst, perms, share);
  if (!out) {
    src.Close();
    return Fail(out.error());
  }
  Result<void> copied = CopyStream(src, *out);
  src.Close();
  if (copied && later) return later->Add(std::move(*out));
  if (copied) copied = out->Sync();
  auto closed = out->CloseChecked();
  if (!copied) return copied;
  return closed;
}

Result<void> FlushLater::Add(File f) {
  Result<void> r = Ok();
  if (files_.size() >= kHeld) r = FlushAll();
  files_.push_back(std::move(f));
  return r;
}

Result<void> FlushLater::FlushAll() {
  std::vector<std::optional<Error>> errs(files_.size());
  EachAtOnce(files_.size(), [&](size_t i) {
    Result<void> ok = files_[i].Sync();
    auto closed = files_[i].CloseChecked();
    if (ok && !closed) ok = closed;
    if (!ok) errs[i] = ok.error();
  });
  files_.clear();
  for (auto& e : errs)
    if (e) return Fail(*e);
  return Ok();
}

}  // namespace bl
