#include "internal/plat/machine.h"
#include "internal/plat/windows.h"

namespace bl {

std::unique_ptr<Platform> MakePlatform() { return std::make_unique<Windows>(); }

}  // namespace bl
