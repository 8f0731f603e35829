// Step 5: the new release is written into a staging folder beside its final place,
// described by RELEASE.json, checked file by file, and only then renamed into place, so no
// half-written release folder is ever seen under its own name.
//
// Every byte is read once: each file is written as it streams out of the payload, its digest
// taken of the very bytes written; a compressed one is not inflated again but taken from the
// checked copy that step 1 kept (that copy itself, given its name in the staging folder, where
// it lies on the same volume). The checks of the staging folder and of the finished folder then ask the system
// whether each file is still the one written (the same file and size at the first look, and
// unchanged since then, times included, at the second); only a file that is not is read again.
#include <map>
#include <string>
#include <vector>

#include "internal/base/atomic.h"
#include "internal/base/fsutil.h"
#include "internal/base/parallel.h"
#include "internal/base/path.h"
#include "internal/base/sha256.h"
#include "internal/base/stream.h"
#include "internal/engine/run.h"

namespace bl {

namespace {

std::map<std::string, std::string> digestMap(const std::vector<FileEntry>& entries) {
  std::map<std::string, std::string> want;
  for (const auto& e : entries) want[e.Path] = e.SHA256;
  return want;
}

// A file written and not yet flushed: it stays open until the whole release is written, so
// that the flushes to disk are made together.
struct Unflushed {
  const FileEntry* entry;
  File out;
  WrittenFile done;
};

// Copies `src` into `out` chunk by chunk; the digest is taken of each chunk as it is written
// unless `digest` is given already (a checked copy). Chunks come from a reader on a thread of
// its own for a compressed entry, which inflates while this one hashes and writes.
Result<void> streamOut(Reader& src, bool inflating, File& out, WrittenFile& done, const std::string* digest) {
  Sha256 h;
  auto take = [&](std::string_view chunk) -> Result<void> {
    if (auto w = out.WriteAll(chunk); !w) return w;
    if (!digest) h.Update(chunk.data(), chunk.size());
    done.bytes += int64_t(chunk.size());
    return Ok();
  };
  if (inflating) {
    ReadAhead ahead(src);
    for (;;) {
      auto chunk = ahead.Next();
      if (!chunk) return Fail(chunk.error());
      if (chunk->empty()) break;
      if (auto ok = take(*chunk); !ok) return ok;
    }
  } else {
    std::vector<char> buf(kStreamBuffer);
    for (;;) {
      auto n = src.Read(buf.data(), buf.size());
      if (!n) return Fail(n.error());
      if (*n == 0) break;
      if (auto ok = take(std::string_view(buf.data(), *n)); !ok) return ok;
    }
  }
  done.digest = digest ? *digest : h.HexDigest();
  return Ok();
}

// Flushes every written file to disk and closes it, noting which file the handle wrote and
// its size. The first error of flushing or closing, in list order, is returned.
Result<void> flushAll(std::vector<Unflushed>& files) {
  std::vector<std::optional<Error>> errs(files.size());
  EachAtOnce(files.size(), [&](size_t i) {
    Unflushed& f = files[i];
    Result<void> ok = f.out.Sync();
    // Closing can still move the times (Windows): the first look by name takes them.
    if (auto held = f.out.Identity(); held && held->size == f.done.bytes) f.done.id = *held;
    auto closed = f.out.CloseChecked();
    if (ok && !closed) ok = closed;
    if (!ok) errs[i] = ok.error();
  });
  for (size_t i = 0; i < files.size(); ++i)
    if (errs[i]) return Fail(errs[i]->Wrap(files[i].entry->Path));
  return Ok();
}

}  // namespace

Result<void> checkWritten(const std::string& dir, const std::vector<FileEntry>& entries,
                          std::map<std::string, WrittenFile>& written) {
  std::vector<WrittenFile*> each(entries.size(), nullptr);
  for (size_t i = 0; i < entries.size(); ++i) {
    const FileEntry& e = entries[i];
    auto w = written.find(e.Path);
    if (w == written.end() || w->second.digest != e.SHA256 || w->second.bytes != e.Size)
      return Fail(e.Path + " does not match its checksum");
    each[i] = &w->second;
  }
  std::vector<std::optional<std::string>> errs(entries.size());
  EachAtOnce(entries.size(), [&](size_t i) {
    const FileEntry& e = entries[i];
    WrittenFile& w = *each[i];
    const std::string path = Join(dir, FromSlash(e.Path));
    auto id = IdentityOf(path);
    if (!id) {
      errs[i] = e.Path + " is missing";
      return;
    }
    const bool seen = w.id.size >= 0;
    if (seen && (w.settled ? *id == w.id : id->SameFile(w.id) && id->size == w.bytes)) {
      w.id = *id;
      w.settled = true;
      return;
    }
    // Not the file as it was written (replaced, written to, or never seen): only its bytes
    // can tell, and a later look has nothing to go by but them either.
    w.id = FileIdentity{};
    w.settled = false;
    auto sum = SHA256File(path);
    if (!sum) errs[i] = e.Path + " is missing";
    else if (*sum != e.SHA256) errs[i] = e.Path + " does not match its checksum";
  });
  for (const auto& err : errs)
    if (err) return Fail(*err);
  return Ok();
}

Result<void> run::verifyRelease(const std::string& name, const std::vector<FileEntry>& entries) {
  // A folder this run unpacked was renamed as a whole, which leaves its files as they were.
  if (name == writtenTo) return checkWritten(layout.Release(name), entries, written);
  return CompareTrees(layout.Release(name), digestMap(entries));
}

Result<void> run::unpack(const std::string& name) {
  const std::string target = layout.Release(name);
  const std::string staging = target + ".staging";
  writtenTo.clear();
  written.clear();
  (void)RemoveAll(staging, opts.timing.removals);  // left over from an interrupted attempt
  if (auto made = MkdirAll(staging); !made) return made;

  std::vector<Unflushed> open;
  open.reserve(files.size());
  for (const auto& e : files) {
    const std::string dst = Join(staging, FromSlash(e.Path));
    // Step 1 inflated and checked a compressed entry into a copy of its own, which nobody but
    // this run can open: its bytes are the checked ones, and are not inflated again.
    auto kept = checkedCopies.find(e.Path);
    const bool fromCopy = kept != checkedCopies.end();
    ReadCloserPtr opened;
    Reader* src = nullptr;
    if (fromCopy) {
      if (auto ok = kept->second.Seek(0); !ok) return Fail(ok.error().Wrap(e.Path));
      src = &kept->second;
    } else {
      auto o = openSrc(fs, e);
      if (!o) return Fail(o.error().Wrap(e.Path));
      opened = std::move(*o);
      src = opened.get();
    }
    auto closeSrc = [&] {
      if (opened) opened->Close();
      if (fromCopy) checkedCopies.erase(kept);  // its scratch space is given back at once
    };
    if (auto made = MkdirAll(Dir(dst)); !made) {
      closeSrc();
      return made;
    }
    const int perms = e.Path.rfind("runtime/", 0) == 0 ? 0755 : 0644;
    // The checked copy itself becomes the staged file where it lies on the same volume: its
    // bytes are then not even copied.
    if (fromCopy) {
      File& copy = kept->second;
      auto size = copy.Size();
      if (size && *size == e.Size && copy.KeepScratchAs(dst, perms)) {
        Unflushed f{&e, std::move(copy), WrittenFile{e.SHA256, *size, {}, false}};
        checkedCopies.erase(kept);
        open.push_back(std::move(f));
        continue;
      }
    }
    auto out = File::Create(dst, perms);
    if (!out) {
      closeSrc();
      return Fail(out.error().Wrap(e.Path));
    }
    Unflushed f{&e, std::move(*out), {}};
    auto copied = streamOut(*src, !fromCopy && e.Gzip, f.out, f.done, fromCopy ? &e.SHA256 : nullptr);
    closeSrc();
    if (!copied) return Fail(copied.error().Wrap(e.Path));
    open.push_back(std::move(f));
  }
  if (auto ok = flushAll(open); !ok) return ok;
  for (auto& f : open) written[f.entry->Path] = f.done;

  if (auto ok = AtomicWrite(Join(staging, "RELEASE.json"), EncodeManifest(manifest), 0644, opts.timing.renames); !ok)
    return ok;
  if (auto ok = checkWritten(staging, files, written); !ok) return ok;
  if (auto ok = RenameRetry(staging, target, opts.timing.renames); !ok) return ok;
  writtenTo = name;
  return Ok();
}

Result<void> run::unpackStep() {
  step("Unpacking the new version and checking every file");
  // The intact installed copy that step 2 chose to reuse is the only folder of the plain
  // release id that can exist here; everything else is unpacked afresh.
  const bool reused = newRelease == ReleaseID(manifest) && Exists(layout.Release(newRelease));
  if (!reused)
    if (auto ok = unpack(newRelease); !ok)
      return Fail(pe("The new version could not be unpacked correctly.", ok.error()));
  checkedCopies.clear();
  if (auto ok = verifyRelease(newRelease, files); !ok)
    return Fail(pe("The new version did not pass its safety check.", ok.error()));
  detail("Every file matches its checksum.");
  return Ok();
}

}  // namespace bl
