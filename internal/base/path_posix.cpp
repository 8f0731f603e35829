#include "internal/base/path.h"

namespace bl {
char PathSep() { return '/'; }
}  // namespace bl
