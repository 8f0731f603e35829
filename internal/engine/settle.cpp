// Steps 6 to 9: the verified release folder becomes the version in force. Settings are
// carried over, the launcher replaced, current.json switched, the shortcuts made, the new
// version started and tested live; then the journal is forgotten and old releases and
// backups are pruned.
#include <algorithm>
#include <vector>

#include "internal/base/atomic.h"
#include "internal/base/clock.h"
#include "internal/base/fsutil.h"
#include "internal/base/json.h"
#include "internal/base/path.h"
#include "internal/base/sha256.h"
#include "internal/core/footprint.h"
#include "internal/core/overlay.h"
#include "internal/engine/run.h"

namespace bl {

namespace {

constexpr const char* kSettingsFailed = "Your settings could not be carried over safely.";
constexpr size_t kKeepBackups = 5;

// The same JSON value with the members of every object in ascending byte order of their keys.
Json sortedKeys(const Json& v) {
  if (v.is_object()) {
    std::vector<std::string> keys;
    for (auto it = v.begin(); it != v.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    Json out = Json::object();
    for (const auto& k : keys) out[k] = sortedKeys(v.at(k));
    return out;
  }
  if (v.is_array()) {
    Json out = Json::array();
    for (const auto& x : v) out.push_back(sortedKeys(x));
    return out;
  }
  return v;
}

// Copies a candidate settings file into data/ and checks the copy. A copy that failed or
// differs is removed again, so that a half-written settings file never stands in for the
// venue's own.
bool takeCandidate(const std::string& candidate, const std::string& target) {
  if (candidate.empty() || !Exists(candidate)) return false;
  if (CopyFile(candidate, target) && SameBytes(candidate, target)) return true;
  (void)RemoveFile(target);
  return false;
}

// The moment a backup folder's BACKUP.json says it was made.
std::optional<Clock::time_point> backupCreated(const std::string& dir) {
  auto text = ReadAll(Join(dir, "BACKUP.json"));
  if (!text) return std::nullopt;
  auto parsed = ParseJSON(*text);
  if (!parsed) return std::nullopt;
  std::string created;
  if (!Decoder(*parsed, "BACKUP.json").Str("created", created).ok()) return std::nullopt;
  return ParseRFC3339(created);
}

}  // namespace

Result<void> run::writeDefaultBridgeConfig(const std::string& releaseDir) {
  const std::string example = Join(releaseDir, "bridge", "bridge.config.example.json");
  auto text = ReadAll(example);
  if (!text) return Fail(text.error());
  auto parsed = ParseJSON(*text);
  if (!parsed) return Fail(parsed.error().Wrap(example));
  if (!parsed->is_object()) return Fail(example + ": not a JSON object");
  parsed->erase("_examples");
  return AtomicWrite(Join(layout.Data(), "bridge.config.json"), DumpIndented(sortedKeys(*parsed)) + "\n", 0644,
                     opts.timing.renames);
}

Result<void> run::settle(const std::string& name) {
  const std::string releaseDir = layout.Release(name);
  if (auto made = MkdirAll(layout.Data()); !made) return made;

  struct Setting {
    const char* dataName;
    std::string fromOlder;   // the older till's file
    const char* besideName;  // the file beside the installer (new installations only)
  };
  const Setting settings[] = {
      {"config.js", legacy ? legacy->ConfigJS : "", "venue-config.js"},
      {"bridge.config.json", legacy ? legacy->BridgeConfig : "", "bridge.config.json"},
      {"dojo.config.json", legacy ? legacy->DojoConfig : "", "dojo.config.json"},
  };
  for (const auto& s : settings) {
    const std::string target = Join(layout.Data(), s.dataName);
    if (Exists(target)) continue;  // the venue's own file is never replaced
    std::vector<std::string> candidates{s.fromOlder};
    if (mode == engine::InstallMode::New && !opts.SourceDir.empty()) candidates.push_back(Join(opts.SourceDir, s.besideName));
    bool settled = false;
    for (const auto& c : candidates) {
      if (Exists(target)) break;
      if ((settled = takeCandidate(c, target))) break;
    }
    if (settled || Exists(target)) continue;

    const std::string dataName = s.dataName;
    if (dataName == "config.js") {
      if (auto ok = CopyFile(Join(releaseDir, "config.example.js"), target); !ok) return ok;
      warn(
          "No venue settings were found, so the till starts in sample mode. Ask Brightledge for your venue settings "
          "file.");
    } else if (dataName == "bridge.config.json") {
      if (auto ok = writeDefaultBridgeConfig(releaseDir); !ok) return ok;
    }
  }

  State st;
  st.Port = port;
  st.ChromeProfile = profile;
  StateRead old = ReadState(layout.Root);
  st.FromLegacy = legacy.has_value() || (!old.err && old.state.FromLegacy);
  if (auto ok = WriteState(layout.Root, st); !ok) return ok;
  if (auto ok = MkdirAll(profile); !ok) return ok;
  return SyncOverlay(layout.Root, releaseDir);
}

Result<void> run::settleStep() {
  step("Carrying over your settings and pairing");
  if (auto ok = settle(newRelease); !ok) return Fail(pe(kSettingsFailed, ok.error()));
  return Ok();
}

std::string run::launcherTemp() const { return layout.LauncherPath(plat.LauncherExe()) + ".new"; }

Result<void> run::installLauncher() {
  if (auto made = MkdirAll(layout.Bin()); !made) return made;
  const std::string target = layout.LauncherPath(plat.LauncherExe());
  const std::string tmp = launcherTemp();
  // A copy left by a run that failed or was cut off gives its space back before the new one
  // needs it (and a read-only leftover could not be written over).
  (void)RemoveFile(tmp);

  auto opened = fs.Open(manifest.Launcher.Src);
  if (!opened) return Fail(opened.error());
  ReadCloser& src = **opened;
  if (auto ok = StreamToFile(src, tmp, 0755); !ok) return ok;

  auto sum = SHA256File(tmp);
  if (!sum || *sum != manifest.Launcher.SHA256) return Fail("launcher copy does not match");
  // The old launcher may still be held for a moment by a supervisor that is ending.
  return RenameRetry(tmp, target, opts.timing.renames);
}

Result<void> run::switchOver() {
  step("Switching to the new version and setting up start-up");
  if (auto ok = installLauncher(); !ok) return Fail(pe("The start-up program could not be installed.", ok.error()));

  Current c;
  c.Release = newRelease;
  c.AppVersion = manifest.AppVersion;
  c.BuildSeq = manifest.BuildSeq;
  if (installed) previous = installed->Release != newRelease ? installed->Release : installed->Previous;
  c.Previous = previous;
  if (auto ok = WriteCurrent(layout.Root, c); !ok)
    return Fail(pe("The new version could not be switched on.", ok.error()));

  if (auto ok = plat.SetupShortcuts(layout, browser.path); !ok)
    return Fail(pe("The shortcut and start-up entries could not be created.", ok.error()));
  if (auto ok = plat.WriteUninstallEntry(layout, {manifest.AppVersion, ReleaseID(manifest), InstalledKB(layout, newRelease)}); !ok)
    return Fail(pe("Brightledge EPOS could not be added to the list of installed programs.", ok.error()));

  if (opts.AfterSwitch) {
    if (auto ok = opts.AfterSwitch(); !ok) {
      if (ok.error().Is(engine::ErrSimulatedPowerCut())) return ok;
      return Fail(pe("A step after switching over failed.", ok.error()));
    }
  }
  return Ok();
}

Result<void> run::startAndTest() {
  step("Starting Brightledge EPOS and testing it");
  if (auto ok = plat.StartService(layout); !ok) return Fail(pe("The print bridge could not be started.", ok.error()));
  auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(opts.HealthTimeout);
  if (auto ok = healthCheck(files, newRelease, port, limit); !ok)
    return Fail(pe("The new version started but did not pass its live check.", ok.error()));
  detail("The print bridge is running and every till file is served correctly.");
  return Ok();
}

void run::prune(const std::set<std::string>& keep) {
  if (auto names = ListDir(layout.Releases()))
    for (const auto& n : *names)
      if (!keep.count(n)) (void)RemoveAll(Join(layout.Releases(), n), opts.timing.removals);

  auto names = ListDir(layout.Backups());
  if (!names) return;
  // This run's backup always stays. A folder without BACKUP.json never became a backup (a run
  // of an older installer, cut off while it copied) and only takes up space: it goes. The
  // others go oldest first by the time their description records, not by their names: a
  // clock set back (the autumn change, a corrected clock) gives a new backup a name that
  // sorts before older ones. A description without a readable time counts as the oldest.
  const std::string own = journal ? Base(journal->BackupDir) : std::string();
  std::vector<std::pair<Clock::time_point, std::string>> others;
  for (const auto& n : *names) {
    if (n == own) continue;
    const std::string dir = Join(layout.Backups(), n);
    if (!Exists(Join(dir, "BACKUP.json"))) {
      (void)RemoveAll(dir, opts.timing.removals);
      continue;
    }
    others.emplace_back(backupCreated(dir).value_or(Clock::time_point::min()), n);
  }
  std::sort(others.begin(), others.end());
  const size_t keepOthers = own.empty() ? kKeepBackups : kKeepBackups - 1;
  for (size_t i = 0; i + keepOthers < others.size(); ++i)
    (void)RemoveAll(Join(layout.Backups(), others[i].second), opts.timing.removals);
}

std::string run::browserNames() const {
  return plat.OS() == "windows" ? "Google Chrome or Microsoft Edge" : "Chromium or Google Chrome";
}

void run::finish() {
  step("Finishing");
  // From here on an interruption leaves nothing to undo.
  (void)RemoveFile(layout.JournalFile());
  std::set<std::string> keep{newRelease};
  if (!previous.empty()) keep.insert(previous);
  prune(keep);

  if (!opts.NoLaunch && browser.found) {
    if (auto ok = plat.OpenTill(layout); !ok)
      warn("The till window could not be opened automatically. Use the Brightledge EPOS shortcut on the desktop.");
  }

  // Without a browser the till cannot open yet: the final sentence must not call it ready
  // beside the note that says so.
  if (!browser.found) {
    res.NeedsBrowser = true;
    const std::string later = " The till can open once " + browserNames() + " is on this computer.";
    if (mode == engine::InstallMode::New)
      res.Plain = "Brightledge EPOS is installed." + later;
    else if (mode == engine::InstallMode::Repair)
      res.Plain = "Brightledge EPOS was checked. Your settings and saved data are untouched." + later;
    else
      res.Plain = "Brightledge EPOS has been updated. Your settings, pairing and saved data are untouched." + later;
  } else if (mode == engine::InstallMode::New) {
    res.Plain = "All done. Brightledge EPOS is ready.";
  } else if (mode == engine::InstallMode::Repair) {
    res.Plain = "All done. Brightledge EPOS was checked and is ready. Your settings and saved data are untouched.";
  } else {
    res.Plain =
        "All done. Brightledge EPOS has been updated and is ready. Your settings, pairing and saved data are "
        "untouched.";
  }
  log->Printf("SUCCESS %s release=%s backup=%s", engine::ModeText(mode), newRelease.c_str(), res.BackupDir.c_str());
}

}  // namespace bl
