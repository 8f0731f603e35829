#include "internal/base/osfile.h"

namespace bl::osfile {

Result<std::string> ReadWhole(const std::string& path) {
  auto h = OpenRead(path);
  if (!h) return Fail(h.error());
  std::string out;
  // One allocation for the usual case; a file that grows meanwhile is still read whole.
  if (auto size = Size(*h, path); size && *size > 0) out.reserve(static_cast<size_t>(*size));
  char buf[64 * 1024];
  for (;;) {
    auto n = Read(*h, buf, sizeof buf, path);
    if (!n) {
      (void)Close(*h, path);
      return Fail(n.error());
    }
    if (*n == 0) break;
    out.append(buf, *n);
  }
  (void)Close(*h, path);  // a read-only handle has nothing left to lose
  return out;
}

}  // namespace bl::osfile
