// A read-only file tree: the payload as the installer carries it. Paths are "/"-separated and
// relative to the tree's root. The installer's own tree reads straight out of its executable;
// FolderTree serves a plain folder (tests, tools).
#pragma once

#include <memory>
#include <string>

#include "internal/base/result.h"
#include "internal/base/stream.h"

namespace bl {

class FileTree {
 public:
  virtual ~FileTree() = default;
  // The whole file. A missing file gives an error whose NotFound() is true.
  virtual Result<std::string> ReadFile(const std::string& rel) const = 0;
  // A stream over the file.
  virtual Result<ReadCloserPtr> Open(const std::string& rel) const = 0;
};

class FolderTree : public FileTree {
 public:
  explicit FolderTree(std::string dir) : dir_(std::move(dir)) {}
  Result<std::string> ReadFile(const std::string& rel) const override;
  Result<ReadCloserPtr> Open(const std::string& rel) const override;

 private:
  std::string dir_;
};

// A stream over a file on disk (used by FolderTree and the file primitives).
Result<ReadCloserPtr> OpenFileReader(const std::string& path);

}  // namespace bl
