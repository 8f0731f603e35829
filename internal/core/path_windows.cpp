#include "internal/core/path.h"

namespace bl {
char PathSep() { return '\\'; }
}  // namespace bl
