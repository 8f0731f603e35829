/*
 * Fixes the payload folder for the POSIX build at compile time.
 */
#include "internal/payload/embedded.h"

namespace bl {

const char* PayloadRoot() { return "data/linux"; }

}  // namespace bl
