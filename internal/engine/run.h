// The run context of one Install call: its options, the root's layout, the contents list,
// the install log, the Result under construction, the journal, and what step 1 found. Owned
// by Install, never shared; every step and the rollback are operations of it. The steps live
// in their own files: preflight.cpp (1), backup.cpp (2-4), unpack.cpp (5), settle.cpp (6-9),
// rollback.cpp (rollback and the recovery of an interrupted run).
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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
  Result<void> startAndTest();
  void finish();
  void prune(const std::set<std::string>& keep);

  // Puts the root back from the journal (best effort; every sub-step is tried). True when
  // everything was restored; the journal is then removed.
  bool rollback();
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
  engine::InstallMode mode = engine::InstallMode::New;
  BrowserFound browser;
  int port = kDefaultPort;
  std::string profile;

  // Step 2 on.
  std::string newRelease;
  std::string previous;  // "previous" of the current.json written in step 7

  const int total = engine::kSteps;
  int stepNo = 0;
};

}  // namespace bl
