/*
 * Opens the archive attached to an executable and returns it as a file tree. A failed open also
 * yields a tree, one that keeps the open error and returns it from every read, so the pointer is
 * never null.
 */
#include "internal/payload/embedded.h"

#include "internal/payload/archive.h"

namespace bl {

namespace {

class UnreadableTree final : public FileTree {
 public:
  explicit UnreadableTree(Error why) : why_(std::move(why)) {}
  Result<std::string> ReadFile(const std::string& rel) const override { return Fail(why_.Wrap("read " + rel)); }
  Result<ReadCloserPtr> Open(const std::string& rel) const override { return Fail(why_.Wrap("open " + rel)); }

 private:
  Error why_;
};

}  // namespace

std::shared_ptr<const FileTree> EmbeddedPayload(const std::string& exe, const std::string& root) {
  auto archive = PayloadArchive::OpenFile(exe);
  if (!archive) return std::make_shared<UnreadableTree>(archive.error());
  return std::make_shared<SubTree>(std::move(*archive), root);
}

}  // namespace bl
