// The journal of an install run in progress, data/run/upgrade.journal.json.
//
// It is written once per run, before anything under the root is changed, and it is the only
// thing the rollback of an interrupted run has to go on: which release folder the run was
// installing, where its backup lies, what current.json held before. Its presence alone means
// "the root is being changed". Indented JSON, keys in field order, no final line break.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/result.h"
#include "internal/core/records.h"

namespace bl {

struct Journal {
  std::string Stamp;            // "stamp": YYYYMMDD-hhmmss, local time at the start of step 2
  std::string Mode;             // "mode"
  std::string NewRelease;       // "newRelease": name of the release folder being installed
  std::string BackupDir;        // "backupDir": full path of the backup folder
  std::optional<Current> Prev;  // "previous": left out when absent
  std::string LegacyDir;        // "olderFolder": left out when empty
  bool RootExisted = false;     // "rootExisted"
  std::string Profile;          // "browserProfile"
  int32_t Port = 0;             // "port"
  // "dataBefore": names of the entries of data/ when the run began. The rollback of a run
  // that had no previous installation removes what the run created in data/, and this list
  // is how it tells the venue's own files (say, settings copied in by hand before a first
  // install) from those. Readers that do not know the key ignore it.
  std::vector<std::string> DataBefore;
};

std::string EncodeJournal(const Journal& j);

// A name that stands for one entry directly inside a known folder (a release folder inside
// releases/, an entry of data/): SafeRel and no "/". Error "unsafe path %q" otherwise.
Result<void> SafeName(const std::string& name);

// Decodes a journal and checks that it can be acted on safely: "newRelease" (and the previous
// release, when there is one) must be plain folder names (SafeRel, no "/"), "backupDir" must
// not be empty, "dataBefore" entries must be plain names. Anything else is an error: the
// journal cannot be trusted to steer removals.
Result<Journal> DecodeJournal(std::string_view text);

}  // namespace bl
