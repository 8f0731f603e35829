// Step 1, "Checking this computer": looks before anything is touched. Nothing under the
// root is created or changed here (the log folder exists already).
#include <cinttypes>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/base/sha256.h"
#include "internal/base/stream.h"
#include "internal/engine/run.h"

namespace bl {

using engine::InstallMode;
using engine::ModeText;

namespace {

constexpr const char* kPayloadDamaged =
    "This installer file looks damaged, so it was not used. Please copy it again from the original and try again.";
constexpr uint64_t kMinFree = 600ull * 1024 * 1024;  // 629145600 bytes pass

// The nearest folder of `p` (or `p` itself) that exists: a root that is not there yet, even
// several levels deep, is asked about through the folder it will be made in.
std::string nearestExisting(std::string p) {
  while (!Exists(p)) {
    std::string up = Dir(p);
    if (up == p) break;
    p = up;
  }
  return p;
}

// Whole mebibytes, rounded up: what staff are asked to free is never too little.
uint64_t mebibytes(uint64_t bytes) { return (bytes + (1u << 20) - 1) >> 20; }

// Passes on what `src` gives and writes the same bytes into `copy` as they go by; a copy that
// cannot be written is dropped (step 5 then inflates the entry again), the bytes still pass.
class CopyingReader final : public Reader {
 public:
  CopyingReader(Reader& src, std::optional<File>& copy) : src_(src), copy_(copy) {}
  Result<size_t> Read(char* buf, size_t n) override {
    auto got = src_.Read(buf, n);
    if (got && *got > 0 && copy_ && !copy_->WriteAll(std::string_view(buf, *got))) copy_.reset();
    return got;
  }

 private:
  Reader& src_;
  std::optional<File>& copy_;
};

// The digest of a compressed entry. Inflating, and writing the inflated bytes into `copy`
// for step 5 when it is given, run on a thread of their own while this one hashes the same
// bytes; the copy is never what fails the check.
SHA256ReadResult digestInflated(Reader& src, std::optional<File>& copy) {
  SHA256ReadResult out;
  Sha256 h;
  CopyingReader copying(src, copy);
  ReadAhead ahead(copying);
  for (;;) {
    auto chunk = ahead.Next();
    if (!chunk) {
      out.err = chunk.error();
      return out;
    }
    if (chunk->empty()) break;
    h.Update(chunk->data(), chunk->size());
    out.dc.bytes += int64_t(chunk->size());
  }
  out.dc.digest = h.HexDigest();
  return out;
}

}  // namespace

Result<void> run::verifyPayload() {
  // The release id names a folder inside releases/: it must stay there.
  if (auto safe = SafeName(ReleaseID(manifest)); !safe) return Fail(safe.error().Wrap("release id"));
  for (const auto& e : files) {
    if (auto safe = SafeRel(e.Path); !safe) return safe;
    auto src = openSrc(fs, e);
    if (!src) return Fail(src.error().Wrap(e.Path));
    std::optional<File> copy;
    if (e.Gzip && !opts.Check)
      if (auto scratch = File::CreateScratch(opts.ScratchDir)) copy = std::move(*scratch);
    auto sum = e.Gzip ? digestInflated(**src, copy) : SHA256Reader(**src);
    (*src)->Close();
    if (sum.err || sum.dc.digest.empty() || sum.dc.digest != e.SHA256 || sum.dc.bytes != e.Size)
      return Fail(e.Path + " is damaged");
    if (copy) checkedCopies.insert_or_assign(e.Path, std::move(*copy));
  }
  auto launcher = fs.Open(manifest.Launcher.Src);
  if (!launcher) return Fail("launcher missing");
  auto sum = SHA256Reader(**launcher);
  (*launcher)->Close();
  if (sum.err || sum.dc.digest != manifest.Launcher.SHA256) return Fail("launcher is damaged");
  return Ok();
}

Result<void> run::checkComputer() {
  step("Checking this computer");

  // Refused here, while nothing has changed, rather than by a live check that can never pass.
  if (auto ok = plat.CheckSystem(); !ok)
    return Fail(pe("This computer's version of Windows is too old for Brightledge EPOS, which needs Windows 10 or "
                   "later.",
                   ok.error()));

  arch = plat.Arch();
  files = FilesFor(manifest, arch);
  if (auto ok = verifyPayload(); !ok) return Fail(pe(kPayloadDamaged, ok.error()));
  detail("The installer's own files are all intact.");

  const std::string id = ReleaseID(manifest);
  // A release name that could lead out of releases/ makes the record unusable, like any
  // other damage: it would otherwise steer reads and removals.
  if (auto cur = ReadCurrent(layout.Root); cur && SafeName(cur->Release)) installed = std::move(*cur);
  if (installed) {
    mode = InstallMode::Upgrade;
  } else {
    legacy = plat.FindLegacy();
    mode = legacy ? InstallMode::FromOlderFolder : InstallMode::New;
  }
  res.Mode = ModeText(mode);
  res.Kind = mode;

  if (installed && installed->BuildSeq > manifest.BuildSeq && !opts.AllowOlder) {
    char tech[96];
    std::snprintf(tech, sizeof tech, "installed %" PRId64 " is newer than %" PRId64, installed->BuildSeq,
                  manifest.BuildSeq);
    return Fail(
        pe("This computer already has a newer version of Brightledge EPOS than this installer. Nothing was "
           "changed.",
           Error::New(tech)));
  }
  if (installed && installed->Release == id) mode = InstallMode::Repair;
  res.Mode = ModeText(mode);
  res.Kind = mode;

  // The port and browser profile of the till; the later steps, the journal and state.json
  // use these.
  StateRead st = ReadState(layout.Root);
  port = st.state.Port != 0 ? st.state.Port : kDefaultPort;
  if (opts.Port != 0) port = opts.Port;
  profile = st.state.ChromeProfile;
  if (profile.empty() && legacy && !legacy->Profile.empty()) profile = legacy->Profile;
  if (profile.empty()) profile = Join(layout.Data(), "browser-profile");

  // Room for the new version and, before it, for the backup of everything the run may change
  // (the backup is written to the same disk, under the root).
  const uint64_t backupNeeds = backupBytes();
  if (auto free = plat.FreeBytes(nearestExisting(layout.Root)); free && *free < kMinFree + backupNeeds) {
    std::string sentence = "There is not enough free space on this computer to install safely.";
    if (backupNeeds > 0)
      sentence += " The installer first makes a backup of your till's data and settings, which needs about " +
                  std::to_string(mebibytes(backupNeeds)) + " MB.";
    sentence += " Please free up some space (about " + std::to_string(mebibytes(kMinFree + backupNeeds)) +
                " MB" + (backupNeeds > 0 ? " in all" : "") + ") and try again.";
    return Fail(pe(sentence, Error::New("free " + std::to_string(*free))));
  }

  browser = plat.FindBrowser();
  if (browser.found)
    detail("Found the web browser to use.");
  else
    warn("No web browser for the till was found. Brightledge EPOS will be installed, but " + browserNames() +
         " is needed on this computer before the till can open.");

  switch (mode) {
    case InstallMode::New: detail("This is a new installation."); break;
    case InstallMode::Repair: detail("This version is already installed. It will be checked and repaired if needed."); break;
    case InstallMode::FromOlderFolder:
      detail("Found your existing till. It will be kept safe and its settings carried over.");
      break;
    case InstallMode::Upgrade: detail("Found your existing till. It will be updated and its settings kept."); break;
  }

  if (opts.Check) {
    res.Mode = std::string("check:") + ModeText(mode);
    res.Plain = std::string("Check only. Nothing was changed. Mode would be: ") + ModeText(mode) + ".";
  }
  return Ok();
}

}  // namespace bl
