/*
 * Takes an installation off the computer in one run that stops at the first failure it cannot pass
 * over. Uninstall first makes the checks that can refuse and asks the person, while nothing has
 * changed yet. Only then does it open the log, stop the till and delete, from the shortcuts
 * through the programs to the entry in the list of installed programs. The helpers report the
 * first thing that would not go, and Uninstall turns that into a logged line and a sentence for
 * the person. Saved data is touched last, and only on request.
 */
#include "internal/plat/uninstall.h"

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/base/version.h"
#include "internal/core/install_log.h"
#include "internal/core/records.h"
#include "internal/engine/stop_all.h"
#include "internal/plat/notify.h"
#include "internal/plat/open.h"
#include "internal/plat/shortcuts.h"

namespace bl {

namespace {

// One trace is enough, so a root that lost its releases in an earlier, failed run but still has
// bin counts as installed.
bool installedIn(const Layout& l) { return Exists(l.CurrentFile()) || IsDir(l.Releases()) || IsDir(l.Bin()); }

// The listed desktop and start-up names and the start-menu folder; the first failure is the
// error (a name that is not there is no failure).
Result<void> removeShortcuts(const ShortcutFolders& f) {
  // An empty folder path is skipped; joining a name to it would no longer point into a shortcut
  // folder.
  auto gone = [](const std::string& folder, const std::vector<std::string>& names) -> Result<void> {
    if (folder.empty()) return Ok();
    for (const auto& n : names) {
      const std::string file = Join(folder, n);
      (void)RemoveFile(file);
      // The result of the delete is dropped and the file looked for instead, so a name that was
      // never there passes and one that is still there is the error.
      if (Exists(file)) return Fail("could not remove " + Quote(file));
    }
    return Ok();
  };
  if (auto ok = gone(f.desktop, DesktopShortcutNames()); !ok) return ok;
  if (auto ok = gone(f.startup, StartupShortcutNames()); !ok) return ok;
  // An empty path must not reach RemoveAll, which deletes whole trees.
  if (!f.menu.empty()) return RemoveAll(f.menu);
  return Ok();
}

// bin with everything in it; the running launcher's own file is taken out first.
Result<void> removeBin(const Layout& l, const std::string& self, const RemovePolicy& policy) {
  // A launcher running from outside bin skips this step. One inside it has to go first, because
  // Windows refuses to delete a running program and RemoveAll would meet that file.
  if (!self.empty() && IsUnder(l.Bin(), self) && Exists(self))
    if (auto ok = RemoveRunningProgram(self); !ok) return Fail(ok.error().Wrap("remove the running launcher"));
  return RemoveAll(l.Bin(), policy);
}

}  // namespace

std::string UninstallQuestion(const Layout& l, bool removeData) {
  if (removeData)
    return "This will remove Brightledge EPOS from this computer, together with all of the till's saved data, "
           "settings and backups in " +
           l.Root + ". This cannot be undone.\n\nContinue?";
  return "This will remove Brightledge EPOS from this computer: the till, its start-up and its shortcuts.\n\nThe "
         "till's saved data, settings and backups stay in " +
         l.Root + ", so that a new installation carries on with them.\n\nContinue?";
}

UninstallOutcome Uninstall(Platform& plat, const Layout& l, const UninstallOptions& o) {
  if (!installedIn(l)) return {1, "Brightledge EPOS is not installed in " + l.Root + "."};
  // Asked before the question and before any change, as a refusal found later would leave the till
  // half removed. A copy started from another folder, as the message advises, is not under bin and
  // passes by.
  if (!o.selfPath.empty() && IsUnder(l.Bin(), o.selfPath))
    if (auto can = CanRemoveRunningProgram(o.selfPath); !can)
      return {1, "Brightledge EPOS cannot remove its own program from this drive, so nothing was removed. Copy " +
                     o.selfPath + " to another folder and start the copy with uninstall --root \"" + l.Root +
                     "\". (" + can.error().Text() + ")"};
  if (!o.silent) {
    const std::string question = UninstallQuestion(l, o.removeData);
    // A caller's own ask takes the place of the system's question box. The log is not open yet, so
    // a no leaves no trace on the disk.
    if (!(o.ask ? o.ask(question) : Ask(question))) return {3, "Nothing was removed."};
  }

  // The log needs its folder, and without a log this failure can only be returned, not written
  // down.
  if (auto made = MkdirAll(l.Logs()); !made)
    return {1, "Brightledge EPOS could not be removed: " + made.error().Text()};
  auto log = OpenInstallLog(l.InstallLog());
  log->Printf("==== %s uninstall %s starting on %s/%s", kProduct, kProgramVersion, plat.OS().c_str(),
              plat.Arch().c_str());
  log->Printf("UNINSTALL root=%s silent=%s remove-data=%s", l.Root.c_str(), o.silent ? "yes" : "no",
              o.removeData ? "yes" : "no");
  // Logs the failure and builds the outcome with status 1 from the same sentence. It writes to
  // log, so it is for use only before log->Close() below.
  auto failed = [&](const std::string& sentence, const Error& err) -> UninstallOutcome {
    log->Printf("ERROR %s (%s)", sentence.c_str(), err.Text().c_str());
    return {1, sentence + " (" + err.Text() + ")"};
  };
  constexpr const char* kIncomplete =
      "Brightledge EPOS could not be removed completely. Please close every Brightledge EPOS window and try again.";

  // Read while data is still complete: the port and the profile folder from the state go to
  // StopAll.
  StateRead st = ReadState(l.Root);
  const StopReport stopped =
      StopAll(plat, l, st.state.Port, ProfileFolder(l, st.state), std::nullopt, o.timing, o.probes);
  // With the lock still held the service is running from the files about to be deleted, so the run
  // ends before the first removal.
  if (stopped.lockStillHeld)
    return failed("The till or print bridge could not be closed. Please close Brightledge EPOS and try again.",
                  Error::New("the background service is still running after it was ended"));
  log->Printf("UNINSTALL stopped the till");

  // Shortcuts go before the programs, so a failure further down leaves none of them pointing at a
  // deleted release.
  if (auto ok = removeShortcuts(SystemShortcutFolders()); !ok) return failed(kIncomplete, ok.error());
  log->Printf("UNINSTALL removed the shortcuts and the start-up entry");

  if (auto ok = RemoveAll(l.Releases(), o.timing.removals); !ok) return failed(kIncomplete, ok.error());
  (void)RemoveFile(l.CurrentFile());
  if (Exists(l.CurrentFile())) return failed(kIncomplete, Error::New("could not remove " + Quote(l.CurrentFile())));
  if (auto ok = removeBin(l, o.selfPath, o.timing.removals); !ok) return failed(kIncomplete, ok.error());
  // The hand-over files speak of programs and releases that are gone; a journal left there
  // would have the next installation "recover" a run whose releases no longer exist.
  if (auto ok = RemoveAll(l.Run(), o.timing.removals); !ok) return failed(kIncomplete, ok.error());
  log->Printf("UNINSTALL removed releases, current.json, bin and data%crun", PathSep());

  if (auto ok = plat.RemoveUninstallEntry(l); !ok) return failed(kIncomplete, ok.error());
  log->Printf("UNINSTALL removed the entry in the list of installed programs");

  if (!o.removeData) {
    log->Printf("UNINSTALL complete; data and backups are kept");
    return {0, "Brightledge EPOS has been removed. The till's saved data, settings and backups are kept in " +
                   l.Root + "."};
  }
  log->Printf("UNINSTALL complete; removing data and backups");
  // The log lies inside data, and Windows does not delete a file that is held open this way.
  // Failures after this line are therefore returned without being logged.
  log->Close();
  for (const std::string& dir : {l.Data(), l.Backups()})
    if (auto ok = RemoveAll(dir, o.timing.removals); !ok)
      return {1, std::string(kIncomplete) + " (" + ok.error().Text() + ")"};
  (void)RemoveFile(l.Root);  // only when nothing else is left in it
  return {0, "Brightledge EPOS has been removed, together with its data and backups."};
}

}  // namespace bl
