// Step 5: the new release is written into a staging folder beside its final place,
// described by RELEASE.json, checked file by file, and only then renamed into place, so no
// half-written release folder is ever seen under its own name.
#include <map>
#include <string>
#include <vector>

#include "internal/base/atomic.h"
#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/base/stream.h"
#include "internal/engine/run.h"

namespace bl {

namespace {

std::map<std::string, std::string> digestMap(const std::vector<FileEntry>& entries) {
  std::map<std::string, std::string> want;
  for (const auto& e : entries) want[e.Path] = e.SHA256;
  return want;
}

// Streams one payload entry (decompressed when it is gzip) into `dst`, flushed to disk.
// The source is closed on every way out.
Result<void> unpackOne(const FileTree& fs, const FileEntry& e, const std::string& dst) {
  auto opened = openSrc(fs, e);
  if (!opened) return Fail(opened.error().Wrap(e.Path));
  ReadCloser& src = **opened;
  if (auto made = MkdirAll(Dir(dst)); !made) {
    src.Close();
    return made;
  }
  const int perms = e.Path.rfind("runtime/", 0) == 0 ? 0755 : 0644;
  if (auto ok = StreamToFile(src, dst, perms); !ok) return Fail(ok.error().Wrap(e.Path));
  return Ok();
}

}  // namespace

Result<void> run::verifyRelease(const std::string& name, const std::vector<FileEntry>& entries) {
  return CompareTrees(layout.Release(name), digestMap(entries));
}

Result<void> run::unpack(const std::string& name) {
  const std::string target = layout.Release(name);
  const std::string staging = target + ".staging";
  (void)RemoveAll(staging, opts.timing.removals);  // left over from an interrupted attempt
  if (auto made = MkdirAll(staging); !made) return made;

  for (const auto& e : files)
    if (auto ok = unpackOne(fs, e, Join(staging, FromSlash(e.Path))); !ok) return ok;

  if (auto ok = AtomicWrite(Join(staging, "RELEASE.json"), EncodeManifest(manifest), 0644, opts.timing.renames); !ok)
    return ok;
  if (auto ok = CompareTrees(staging, digestMap(files)); !ok) return ok;
  return RenameRetry(staging, target, opts.timing.renames);
}

Result<void> run::unpackStep() {
  step("Unpacking the new version and checking every file");
  // The intact installed copy that step 2 chose to reuse is the only folder of the plain
  // release id that can exist here; everything else is unpacked afresh.
  const bool reused = newRelease == ReleaseID(manifest) && Exists(layout.Release(newRelease));
  if (!reused)
    if (auto ok = unpack(newRelease); !ok)
      return Fail(pe("The new version could not be unpacked correctly.", ok.error()));
  if (auto ok = verifyRelease(newRelease, files); !ok)
    return Fail(pe("The new version did not pass its safety check.", ok.error()));
  detail("Every file matches its checksum.");
  return Ok();
}

}  // namespace bl
