// Desktop, start-up and start-menu entries. Not part of this build yet.
#include "internal/plat/pending.h"
#include "internal/plat/windows.h"

namespace bl {

Result<void> Windows::BackupShortcuts(const std::string&) { return Fail(NotAvailable()); }
Result<void> Windows::RestoreShortcuts(const std::string&) { return Fail(NotAvailable()); }
Result<void> Windows::SetupShortcuts(const Layout&, const std::string&) { return Fail(NotAvailable()); }

}  // namespace bl
