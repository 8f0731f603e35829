// Scratch folders and file helpers for unit tests. Paths are UTF-8 strings, as everywhere.
#pragma once

#include <string>
#include <string_view>

namespace bl::testing {

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes away.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a "/"-separated relative path.
  std::string operator/(std::string_view rel) const;

 private:
  std::string path_;
};

// Writes bytes, creating parent folders. Fails the current test on error.
void WriteFile(const std::string& path, std::string_view bytes);
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// The repository's source folder (from BL_SOURCE_DIR, set by ctest).
std::string SourceDir();

}  // namespace bl::testing
