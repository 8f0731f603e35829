#include "internal/base/fsutil.h"
#include "internal/plat/uninstall.h"

namespace bl {

// A running program's file can be deleted: the program keeps its open copy until it ends.
Result<void> RemoveRunningProgram(const std::string& path) { return RemoveFile(path); }
Result<void> CanRemoveRunningProgram(const std::string&) { return Ok(); }

}  // namespace bl
