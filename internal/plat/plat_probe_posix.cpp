// Probing the machine for the installer: default root, free space, an older till folder.
// Not part of this build yet.
#include "internal/plat/pending.h"
#include "internal/plat/posix.h"

namespace bl {

std::string Posix::DefaultRoot() { return ""; }
Result<uint64_t> Posix::FreeBytes(const std::string&) { return Fail(NotAvailable()); }
std::optional<LegacyInstall> Posix::FindLegacy() { return std::nullopt; }

}  // namespace bl
