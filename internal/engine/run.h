// The run context of one Install call: its options, the root's layout, the contents list,
// the install log, the Result under construction, the journal, and what step 1 found. Owned
// by Install, never shared; every step and the rollback are operations of it. The steps live
// in their own files: preflight.cpp (1), backup.cpp (2-4), unpack.cpp (5), settle.cpp (6-9),
// rollback.cpp (rollback and the recovery of an interrupted run).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/file.h"
#include "internal/base/result.h"
#include "internal/core/install_log.h"
#include "internal/core/layout.h"
#include "internal/core/manifest.h"
#include "internal/core/records.h"
#include "internal/engine/install.h"
#include "internal/engine/journal.h"
#include "internal/engine/platform.h"
#include "internal/engine/stop_all.h"

namespace bl {

// The engine's error form: the sentence for venue staff in front of the technical error.
// Its text is "plain (tech)"; unwrapping it yields tech. Every failure a step reports is one.
Error pe(std::string plain, Error tech);

// A file that step 5 wrote: the digest of the bytes written and how many, and the file they
// went into: as the writing handle saw it until the first look by name (`settled` false),
// then as that look saw it (size -1: not known, the file is read).
struct WrittenFile {
  std::string digest;
  int64_t bytes = 0;
  FileIdentity id;
  bool settled = false;
};

// Checks the files of `entries` under `dir` against what was written for them: the digest
// and size written must be the listed ones ("%s does not match its checksum"), and each file
// must still be the one written: at the first look the same file with the same size, at a
// later one also with the same times as at the first. A file that is not (or was never seen)
// is read again and must have its listed digest ("%s is missing" when it cannot be read).
// Several files are looked at at once; of several failures the first listed is reported.
Result<void> checkWritten(const std::string& dir, const std::vector<FileEntry>& entries,
                          std::map<std::string, WrittenFile>& written);

class run {
 public:
  // `o` must have its defaults applied (Install does that) and a Platform and FS.
  explicit run(engine::Options o);

  // Progress: "STEP %d/%d  %s", "     %s", "WARNING  %s" in the log and the same to the UI.
  void step(const std::string& title);
  void detail(const std::string& text);
  void warn(const std::string& text);
  // Turns a failed run into its Result: the sentence, "ERROR ..." in the log, and the
  // rollback when the journal is on disk.
  engine::Result fail(const Error& err);

  // The nine steps (a check-only run: step 1 only). No error on success; a pe() error on
  // failure; or ErrSimulatedPowerCut unchanged.
  Result<void> steps();

  // Step 1: proves the payload, decides the mode, checks space and browser, settles the
  // port and browser profile.
  Result<void> checkComputer();
  Result<void> verifyPayload();

  // Step 2: stamp, release folder, backup folder, journal.
  Result<void> prepare();
  // Step 3.
  Result<void> closeTill();
  // StopAll with this run's platform, root, older till, durations and probes (the rollback
  // ignores its report).
  StopReport stopAll(int port, const std::string& profile);
  // Step 4.
  Result<void> makeBackup();
  Result<void> backup(const std::string& backupDir);
  // What the backup of step 4 would copy, in bytes (the free-space check of step 1).
  uint64_t backupBytes() const;
  // Every payload file of this machine is in releases/<release> with its digest.
  bool releaseIntact(const std::string& release);

  // Step 5.
  Result<void> unpackStep();
  Result<void> unpack(const std::string& name);
  Result<void> verifyRelease(const std::string& name, const std::vector<FileEntry>& entries);

  // Steps 6 to 9.
  Result<void> settleStep();
  Result<void> settle(const std::string& name);
  Result<void> writeDefaultBridgeConfig(const std::string& releaseDir);
  Result<void> switchOver();
  Result<void> installLauncher();
  // bin/<launcher>.new: the launcher being written; never part of an installation.
  std::string launcherTemp() const;
  Result<void> startAndTest();
  void finish();
  void prune(const std::set<std::string>& keep);

  // Puts the root back from the journal (best effort; every sub-step is tried). True when
  // everything was restored; the journal is then removed.
  bool rollback();
  // After a rollback that put the previous version back: opens the till window again as
  // step 9 would. False when it was not opened.
  bool reopenTill();
  // Before step 1, when a journal is on disk: rolls that run back.
  void recoverInterrupted();
  // DecodeJournal, and the backup folder it names must lie inside this root's backups.
  Result<Journal> decodeJournal(std::string_view text) const;

  // The live check, the real one unless a probe replaces it.
  Result<void> healthCheck(const std::vector<FileEntry>& files, const std::string& release, int port,
                           std::chrono::milliseconds limit) const;

  engine::Options opts;
  Platform& plat;
  const FileTree& fs;
  engine::UI& ui;
  Layout layout;
  Manifest manifest;
  std::unique_ptr<LogWriter> log;
  engine::Result res;

  // The journal of the run being changed or rolled back: this run's once it is written, or
  // the interrupted run's that recoverInterrupted read.
  std::optional<Journal> journal;
  std::optional<LegacyInstall> legacy;

  // Settled in step 1.
  std::string arch;
  std::vector<FileEntry> files;      // payload files of this machine
  std::optional<Current> installed;  // usable current.json
  // The compressed entries of this machine as step 1 inflated and checked them, by path, in
  // scratch files that only this run can open (left out when one could not be made): step 5
  // writes them out from there instead of inflating them again.
  std::map<std::string, File> checkedCopies;
  engine::InstallMode mode = engine::InstallMode::New;
  BrowserFound browser;
  // The browsers the till opens in, as staff would name them: "Google Chrome or Microsoft
  // Edge" on Windows, "Chromium or Google Chrome" on Linux.
  std::string browserNames() const;
  int port = kDefaultPort;
  std::string profile;

  // Step 2 on.
  std::string newRelease;
  std::string previous;  // "previous" of the current.json written in step 7
  // Step 5: the release folder it unpacked, and what it wrote there by entry path.
  std::string writtenTo;
  std::map<std::string, WrittenFile> written;

  const int total = engine::kSteps;
  int stepNo = 0;
};

}  // namespace bl
