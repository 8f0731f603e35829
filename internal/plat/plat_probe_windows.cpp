// Probing the machine for the installer: default root, free space, an older till folder.
// Not part of this build yet.
#include "internal/plat/pending.h"
#include "internal/plat/windows.h"

namespace bl {

std::string Windows::DefaultRoot() { return ""; }
Result<uint64_t> Windows::FreeBytes(const std::string&) { return Fail(NotAvailable()); }
std::optional<LegacyInstall> Windows::FindLegacy() { return std::nullopt; }

}  // namespace bl
