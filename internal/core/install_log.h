// The installer's log, data/logs/install.log: the shared log writer (log.h) without a tag,
// set aside as install.log.old when a run opens it above 1,000,000 bytes. The lines
// themselves are the installer engine's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "internal/base/log.h"

namespace bl {

// Above this size an existing install log is set aside when a run opens it.
inline constexpr int64_t kInstallLogRotateAbove = 1000000;

// LogWriter::Open(path, kInstallLogRotateAbove). Never fails; the folder must exist.
std::unique_ptr<LogWriter> OpenInstallLog(const std::string& path);

}  // namespace bl
