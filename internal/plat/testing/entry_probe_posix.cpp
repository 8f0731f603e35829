/*
 * Reads the uninstall entry's file directly and gives tests a HOME of their own while an
 * EntryScope lives.
 */
#include "internal/base/file.h"
#include "internal/base/path.h"
#include "internal/plat/testing/entry_probe.h"
#include "internal/plat/testing/env_guard.h"
#include "internal/plat/uninstall_entry.h"
#include "internal/plat/user_dirs.h"
#include "tests/support/scratch.h"

namespace bl::testing {

std::optional<std::string> EntryNow() {
  auto text = ReadAll(Join(ApplicationsDir(), kUninstallEntryFile));
  if (!text) return std::nullopt;
  return *text;
}

struct EntryScope::State {
  ScratchDir home;
  // Must follow home: its initialiser uses home.path(), and it is destroyed first.
  EnvGuard env = ScratchHome(home.path());
};

EntryScope::EntryScope() : state_(std::make_unique<State>()) {}
EntryScope::~EntryScope() = default;

}  // namespace bl::testing
