#include "internal/engine/run.h"

#include "internal/base/fsutil.h"
#include "internal/core/health.h"

namespace bl {

Error pe(std::string plain, Error tech) { return Error::Plain(std::move(plain), std::move(tech)); }

run::run(engine::Options o) : opts(std::move(o)), plat(*opts.Platform), fs(*opts.FS), ui(*opts.UI), layout{opts.Root} {
  res.Root = opts.Root;
  res.LogFile = layout.InstallLog();
}

void run::step(const std::string& title) {
  ++stepNo;
  log->Printf("STEP %d/%d  %s", stepNo, total, title.c_str());
  ui.Step(stepNo, total, title);
}

void run::detail(const std::string& text) {
  log->Printf("     %s", text.c_str());
  ui.Detail(text);
}

void run::warn(const std::string& text) {
  log->Printf("WARNING  %s", text.c_str());
  res.Warnings.push_back(text);
  ui.Warn(text);
}

engine::Result run::fail(const Error& err) {
  const std::string sentence = err.PlainText().value_or("Something went wrong.");
  log->Printf("ERROR %s", err.Text().c_str());
  res.OK = false;
  res.TechError = err.Text();

  // The journal on disk, not this run's progress, says whether the root is being changed: a
  // journal that an earlier recovery could not clear counts too.
  if (!Exists(layout.JournalFile())) {
    res.Plain = sentence + " Nothing on this computer was changed.";
    return res;
  }
  if (!journal) {
    // A journal that recovery could not read is still on disk; read it once more so that
    // the rollback has something to go on.
    if (auto text = ReadAll(layout.JournalFile()))
      if (auto j = decodeJournal(*text)) journal = std::move(*j);
  }
  if (!journal) {
    res.Plain = sentence + " Nothing on this computer was changed.";
    return res;
  }

  ui.Detail("Putting everything back the way it was.");
  const bool restored = rollback();
  res.RolledBack = true;
  res.Restored = restored;
  if (restored && !journal->Prev && journal->LegacyDir.empty()) {
    // A first installation: there was no earlier version to restore, only the run's own
    // traces to remove.
    res.Plain = sentence + " Nothing was installed, and this computer is as it was before.";
  } else if (restored) {
    res.Plain = sentence +
                " Nothing has been lost: your previous working version has been restored. Your settings and saved "
                "data are as they were.";
    // Step 3 closed the till window; an older till's restart opens its own.
    if (journal->Prev && !reopenTill()) res.Plain += " To open the till, use the Brightledge EPOS shortcut on the desktop.";
  } else
    // The backup the rollback worked from: this run's, or the earlier run's whose journal
    // was still on disk.
    res.Plain = sentence + " The installer could not fully put things back. Your backup is safe at " +
                journal->BackupDir + ". Please ask Brightledge for help.";
  return res;
}

bool run::reopenTill() {
  // As step 9 would: not when told not to, and not without a browser to open it in. A run
  // that failed in step 1 has not looked for the browser yet.
  if (opts.NoLaunch) return false;
  if (!browser.found) browser = plat.FindBrowser();
  if (!browser.found) return false;
  if (auto ok = plat.OpenTill(layout); !ok) {
    log->Printf("ROLLBACK: the till window could not be opened: %s", ok.error().Text().c_str());
    return false;
  }
  return true;
}

Result<void> run::steps() {
  if (auto ok = checkComputer(); !ok) return ok;
  if (opts.Check) return Ok();
  using StepFn = Result<void> (run::*)();
  for (StepFn s : {&run::prepare, &run::closeTill, &run::makeBackup, &run::unpackStep, &run::settleStep,
                   &run::switchOver, &run::startAndTest}) {
    if (auto ok = (this->*s)(); !ok) return ok;
  }
  finish();
  return Ok();
}

Result<void> run::healthCheck(const std::vector<FileEntry>& entries, const std::string& release, int p,
                              std::chrono::milliseconds limit) const {
  if (opts.probes.healthCheck) return opts.probes.healthCheck(layout.Root, entries, release, p, limit);
  HealthOptions o;
  o.retryDelay = opts.timing.healthRetry;
  return HealthCheck(layout.Root, entries, release, p, limit, o);
}

}  // namespace bl
