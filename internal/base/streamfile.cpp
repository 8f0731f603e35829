/*
 * Copies a stream into a file through a single buffer, keeping a copy failure in `copied` so that
 * the source and the file are still closed before it is returned.
 */
#include "internal/base/streamfile.h"

#include <string_view>
#include <vector>

#include "internal/base/osfile.h"

namespace bl {

Result<void> StreamToFile(ReadCloser& src, const std::string& dst, int perms) {
  auto out = osfile::CreateTrunc(dst, perms);
  if (!out) {
    src.Close();
    return Fail(out.error());
  }
  std::vector<char> buf(kStreamBuffer);
  Result<void> copied = Ok();
  for (;;) {
    auto n = src.Read(buf.data(), buf.size());
    if (!n) {
      copied = Fail(n.error());
      break;
    }
    if (*n == 0) break;
    if (auto w = osfile::WriteAll(*out, std::string_view(buf.data(), *n), dst); !w) {
      copied = w;
      break;
    }
  }
  src.Close();
  // Only a complete copy is flushed, but the file is closed either way.
  if (copied) copied = osfile::Sync(*out, dst);
  auto closed = osfile::Close(*out, dst);
  if (!copied) return copied;
  return closed;
}

}  // namespace bl
