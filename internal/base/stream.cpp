#include "internal/base/stream.h"

namespace bl {

readCloser::readCloser(Reader* reader, std::vector<ReadCloserPtr> closers)
    : reader_(reader), closers_(std::move(closers)) {}

readCloser::~readCloser() { Close(); }

Result<size_t> readCloser::Read(char* buf, size_t n) {
  if (closed_) return Fail("read after close");
  return reader_->Read(buf, n);
}

void readCloser::Close() {
  if (closed_) return;
  closed_ = true;
  // The decompressor goes before the file it reads from.
  for (auto& c : closers_)
    if (c) c->Close();
}

}  // namespace bl
