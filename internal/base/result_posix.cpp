/*
 * Turns errno into an Error and recognises a missing file through the portable error condition,
 * whichever category the code has.
 */
#include <cerrno>

#include "internal/base/result.h"

namespace bl {

Error Error::Last(const std::string& what) { return FromCode(std::error_code(errno, std::generic_category()), what); }

bool IsNotFoundCode(std::error_code code) {
  return code && code.default_error_condition() == std::errc::no_such_file_or_directory;
}

}  // namespace bl
