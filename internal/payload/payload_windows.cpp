/*
 * Fixes the payload folder for the Windows build at compile time.
 */
#include "internal/payload/embedded.h"

namespace bl {

const char* PayloadRoot() { return "data/windows"; }

}  // namespace bl
