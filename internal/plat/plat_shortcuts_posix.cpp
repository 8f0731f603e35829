// Desktop, start-up and start-menu entries. Not part of this build yet.
#include "internal/plat/pending.h"
#include "internal/plat/posix.h"

namespace bl {

Result<void> Posix::BackupShortcuts(const std::string&) { return Fail(NotAvailable()); }
Result<void> Posix::RestoreShortcuts(const std::string&) { return Fail(NotAvailable()); }
Result<void> Posix::SetupShortcuts(const Layout&, const std::string&) { return Fail(NotAvailable()); }

}  // namespace bl
