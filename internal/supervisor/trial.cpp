// The supervisor's side of an online update: the live test of the new release, and its two ends.
#include <thread>
#include <vector>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/core/footprint.h"
#include "internal/core/health.h"
#include "internal/core/manifest.h"
#include "internal/plat/machine.h"
#include "internal/plat/uninstall_entry.h"
#include "internal/supervisor/loop.h"

namespace bl::supervisor {

namespace {

UpdateResult resultOf(const Pending& p) {
  UpdateResult r;
  r.From = p.From;
  r.To = p.To;
  r.FromVersion = p.FromVersion;
  r.ToVersion = p.ToVersion;
  return r;
}

}  // namespace

void Loop::startTrial(const std::string& releaseDir, int port, const std::shared_ptr<RunEvents>& events) {
  const Pending& p = *trial_;
  log_->Printf("testing the new version %s for real", p.To.c_str());
  // The files the new release was shipped with; without a readable list only the bridge itself,
  // the venue's config.js and the status record are checked.
  std::vector<FileEntry> files;
  if (auto text = ReadAll(Join(releaseDir, "RELEASE.json")))
    if (auto m = DecodeManifest(*text)) files = m->Files;
  auto left = std::chrono::duration_cast<milliseconds>(Deadline(p) - Clock::now());
  milliseconds budget = left < opt_.trialMinCheck ? opt_.trialMinCheck : left;
  healthPending_ = true;
  // The task holds its own copies and the run's queue: when the trial is abandoned first, it
  // finishes on its own and nobody reads its outcome.
  std::thread([events, root = root_, files = std::move(files), release = p.To, port, budget] {
    events->PostHealth(HealthCheck(root, files, release, port, budget));
  }).detach();
}

void Loop::passTrial() {
  const Pending p = *trial_;
  log_->Printf("online update to %s passed its test", p.To.c_str());
  UpdateResult r = resultOf(p);
  r.OK = true;
  r.RolledBack = false;
  r.Message = PassedMessage(p.ToVersion);
  WriteResult(root_, r);
  ClearPending(root_);
  PruneReleases(root_);
  // The list of installed programs (and a deployment tool reading it) shows the new version.
  if (auto ok = RefreshUninstallEntry(*MakePlatform(), layout_, {p.ToVersion, p.To, InstalledKB(layout_, p.To)}); !ok)
    log_->Printf("the uninstall entry could not be updated: %s", ok.error().Text().c_str());
  trial_.reset();
}

void Loop::failTrial(const std::string& reason) {
  const Pending p = *trial_;
  log_->Printf("online update to %s failed its test (%s); putting %s back", p.To.c_str(), reason.c_str(), p.From.c_str());
  RollbackOutcome rb = RollbackUpdate(root_, p);
  UpdateResult r = resultOf(p);
  r.OK = false;
  if (!rb.err) {
    r.RolledBack = true;
    r.Message = kRolledBackMessage;
  } else {
    log_->Printf("rollback problem: %s", rb.err->Text().c_str());
    // When current.json was not put back the new release stays live: saying that the previous
    // version was put back would send staff looking in the wrong place.
    r.RolledBack = rb.currentRestored;
    r.Message = (rb.currentRestored ? kDataFileNeedsLookPrefix : kNotPutBackPrefix) + rb.err->Text();
  }
  WriteResult(root_, r);
  ClearPending(root_);
  trial_.reset();
  healthPending_ = false;
}

}  // namespace bl::supervisor
