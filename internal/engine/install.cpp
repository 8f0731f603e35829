#include "internal/engine/install.h"

#include <exception>
#include <memory>

#include "internal/base/abspath.h"
#include "internal/base/fsutil.h"
#include "internal/base/path.h"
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
constexpr const char* kInterruptedCheck =
    "Check only. Nothing was changed. An earlier run of the installer was interrupted and has not been finished. "
    "Run the installer again without the check option to put things back.";
constexpr const char* kRootNameUnusable =
    "The name of the install folder is not valid text, so the installer cannot record it safely. Please choose a "
    "folder whose name is ordinary text. Nothing on this computer was changed.";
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
    if (r.opts.Check) {
      // Finishing the interrupted run would stop the till and rewrite the root: not for a
      // run that only looks. Nor is there a mode to report while the root is half changed.
      r.log->Printf("CHECK: an earlier run was interrupted and has not been put back; a normal run will do it");
      r.res.OK = false;
      r.res.Plain = kInterruptedCheck;
      return;
    }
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
  // One spelling of the root for the whole run and for everything it records (current.json's
  // neighbours, state.json, the journal, the shortcuts): the folder's own, so that a run made
  // through a link or a relative path and the next one made through the real path agree on
  // what lies under the root. When the system cannot say, the root is used as given.
  if (auto canonical = CanonicalPath(opts.Root)) opts.Root = *canonical;
  if (!ValidUTF8(opts.Root)) {
    // Every record names paths under the root as JSON text, which such a name cannot be
    // written into unchanged; refused before the first folder is made.
    res.Root = opts.Root;
    res.Plain = kRootNameUnusable;
    return res;
  }

  run r(std::move(opts));
  if (auto made = MkdirAll(r.layout.Logs()); !made) {
    r.res.OK = false;
    r.res.TechError = made.error().Text();
    r.res.Plain = std::string(kLogFolderRefused) + r.layout.Root + ". Please ask Brightledge for help.";
    r.res.LogFile.clear();  // there is none to send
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
