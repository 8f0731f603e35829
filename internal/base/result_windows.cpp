/*
 * Turns GetLastError into an Error and recognises a missing file or folder, for which Windows has
 * two codes; codes of other categories are judged by their portable condition.
 */
#include <windows.h>

#include "internal/base/result.h"

namespace bl {

Error Error::Last(const std::string& what) {
  return FromCode(std::error_code(static_cast<int>(GetLastError()), std::system_category()), what);
}

bool IsNotFoundCode(std::error_code code) {
  if (!code) return false;
  if (code.category() == std::system_category())
    return code.value() == ERROR_FILE_NOT_FOUND || code.value() == ERROR_PATH_NOT_FOUND;
  return code.default_error_condition() == std::errc::no_such_file_or_directory;
}

}  // namespace bl
