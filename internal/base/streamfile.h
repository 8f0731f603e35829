// Writing a stream out to a file that must survive a power cut: the engine's unpacking of
// release files and its copy of the launcher.
#pragma once

#include <string>

#include "internal/base/result.h"
#include "internal/base/stream.h"

namespace bl {

// Creates or truncates `dst` with `perms` (only owner-write counts on Windows), copies every
// byte of `src` into it, flushes it to stable storage and closes it. `src` is closed on every
// way out. The first error of creating, copying or flushing is returned, else the error of
// closing the file. A failure can leave a partial file behind.
Result<void> StreamToFile(ReadCloser& src, const std::string& dst, int perms);

}  // namespace bl
