// Stopping the till and an older till's processes, and restarting an older till.
// Not part of this build yet.
#include "internal/plat/pending.h"
#include "internal/plat/windows.h"

namespace bl {

Result<void> Windows::StopEverything(const Layout&, const std::string&, const std::optional<LegacyInstall>&) {
  return Fail(NotAvailable());
}
Result<void> Windows::RestartLegacy(const std::optional<LegacyInstall>&) { return Fail(NotAvailable()); }

}  // namespace bl
