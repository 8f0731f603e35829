/*
 * Opens the shared log writer with the install log's size limit.
 */
#include "internal/core/install_log.h"

namespace bl {

std::unique_ptr<LogWriter> OpenInstallLog(const std::string& path) {
  return LogWriter::Open(path, kInstallLogRotateAbove);
}

}  // namespace bl
