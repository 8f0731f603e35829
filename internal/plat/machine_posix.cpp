#include "internal/plat/machine.h"
#include "internal/plat/posix.h"

namespace bl {

std::unique_ptr<Platform> MakePlatform() { return std::make_unique<Posix>(); }

}  // namespace bl
