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
  if (restored)
    res.Plain = sentence +
                " Nothing has been lost: your previous working version has been restored. Your settings and saved "
                "data are as they were.";
  else
    // The backup the rollback worked from: this run's, or the earlier run's whose journal
    // was still on disk.
    res.Plain = sentence + " The installer could not fully put things back. Your backup is safe at " +
                journal->BackupDir + ". Please ask Brightledge for help.";
  return res;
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
  return HealthCheck(layout.Root, entries, release, p, limit);
}

}  // namespace bl
