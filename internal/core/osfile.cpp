#include "internal/core/osfile.h"

namespace bl::osfile {

Result<std::string> ReadWhole(const std::string& path) {
  auto h = OpenRead(path);
  if (!h) return Fail(h.error());
  std::string out;
  char buf[16 * 1024];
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
