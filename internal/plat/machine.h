// The platform object of the machine this build is for: Windows in the Windows build, Posix
// in the Linux build.
#pragma once

#include <memory>

#include "internal/engine/platform.h"

namespace bl {

std::unique_ptr<Platform> MakePlatform();

}  // namespace bl
