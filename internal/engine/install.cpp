#include "internal/engine/install.h"

#include <exception>
#include <memory>

#include "internal/base/fsutil.h"
#include "internal/base/version.h"
#include "internal/engine/run.h"

namespace bl::engine {

const Error& ErrSimulatedPowerCut() {
  static const Error e = Error::Sentinel("simulated power cut");
  return e;
}

const char* ModeText(InstallMode m) {
  switch (m) {
    case InstallMode::New: return "new";
    case InstallMode::Upgrade: return "upgrade";
    case InstallMode::Repair: return "repair";
    case InstallMode::FromOlderFolder: return "update-from-older-folder";
  }
  return "new";
}

namespace {

constexpr const char* kLogFolderRefused = "This computer would not let the installer create its folder at ";
constexpr const char* kDamagedInstaller =
    "This installer file looks damaged. Please copy it again from the original and try again.";
constexpr const char* kStoppedPartWay = "The installer was stopped part-way (simulated).";
constexpr const char* kUnexpected = "Something unexpected went wrong. Please try again, or ask Brightledge for help.";

// Points 5 to 8 of the run, inside the last-resort guard.
void body(run& r) {
  auto m = LoadManifest(r.fs);
  if (!m) {
    r.log->Printf("ERROR %s", m.error().Text().c_str());
    r.res.OK = false;
    r.res.TechError = m.error().Text();
    r.res.Plain = kDamagedInstaller;
    return;
  }
  r.manifest = std::move(*m);
  r.res.Release = ReleaseID(r.manifest);
  r.res.AppVersion = r.manifest.AppVersion;
  r.ui.Detail(std::string(kProduct) + " version " + r.manifest.AppVersion);

  if (Exists(r.layout.JournalFile())) {
    r.ui.Detail("A previous installation was interrupted. Putting your settings back first.");
    r.recoverInterrupted();
  }

  auto done = r.steps();
  if (done) {
    r.res.OK = true;
    return;
  }
  if (done.error().Is(ErrSimulatedPowerCut())) {
    // Abandoned exactly as a power cut would leave it: no rollback, the journal stays.
    r.res.OK = false;
    r.res.Plain = kStoppedPartWay;
    r.res.TechError = done.error().Text();
    return;
  }
  r.res = r.fail(done.error());
}

}  // namespace

Result Install(const Context&, Options opts) {
  NopUI nop;
  if (!opts.UI) opts.UI = &nop;
  if (opts.HealthTimeout.count() == 0) opts.HealthTimeout = opts.timing.health;
  Result res;
  if (!opts.Platform || !opts.FS) {
    res.Plain = kUnexpected;
    return res;
  }
  if (opts.Root.empty()) opts.Root = opts.Platform->DefaultRoot();

  run r(std::move(opts));
  if (auto made = MkdirAll(r.layout.Logs()); !made) {
    r.res.OK = false;
    r.res.TechError = made.error().Text();
    r.res.Plain = std::string(kLogFolderRefused) + r.layout.Root + ". Please ask Brightledge for help.";
    return r.res;
  }
  r.log = OpenInstallLog(r.layout.InstallLog());
  // The installer's own version, not the payload's.
  r.log->Printf("==== %s installer %s starting on %s/%s", kProduct, kProgramVersion, r.plat.OS().c_str(),
                r.plat.Arch().c_str());

  // The one catch of the code base: whatever escapes the steps ends the run with a plain
  // sentence instead of taking the installer down. No rollback here: state that produced an
  // unexpected fault is not state to act on; the journal, if any, stays for the next run.
  try {
    body(r);
  } catch (const std::exception& e) {
    r.log->Printf("PANIC %s", e.what());
    r.res.OK = false;
    r.res.TechError = e.what();
    r.res.Plain = kUnexpected;
  } catch (...) {
    r.log->Printf("PANIC %s", "unknown exception");
    r.res.OK = false;
    r.res.TechError = "unknown exception";
    r.res.Plain = kUnexpected;
  }
  r.log->Close();
  return r.res;
}

}  // namespace bl::engine
