// Test-only: a link to a folder, made however the system running the tests allows
// (MakeFolderLink lives in fsutil_test_posix.cpp and fsutil_test_windows.cpp).
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace bl {

struct FolderLink {
  std::string whyNot;             // empty when made, else why this system could not make one
  bool removable = true;          // can the system's own calls remove such a link again?
  std::function<void()> cleanup;  // removes the link when the system's calls cannot

  explicit FolderLink(std::string why = "", bool canRemove = true) : whyNot(std::move(why)), removable(canRemove) {}
  FolderLink(FolderLink&& o) noexcept
      : whyNot(std::move(o.whyNot)), removable(o.removable), cleanup(std::exchange(o.cleanup, nullptr)) {}
  FolderLink(const FolderLink&) = delete;
  FolderLink& operator=(const FolderLink&) = delete;
  ~FolderLink() {
    if (cleanup) cleanup();
  }
};

// A link at `link` to the folder `target`.
FolderLink MakeFolderLink(const std::string& target, const std::string& link);

}  // namespace bl
