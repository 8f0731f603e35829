// Removing the till from this computer: the launcher's `uninstall` command.
//
// In this order, every step logged to data/logs/install.log ("UNINSTALL ..."):
//  1. The root must hold an installation (current.json, releases or bin), and a launcher
//     running from the root's bin must be able to remove its own file
//     (CanRemoveRunningProgram); otherwise nothing is touched and nothing is logged.
//  2. Unless silent, the person is asked first (Ask of notify.h); a no ends it with nothing
//     changed.
//  3. Everything is stopped as the installer's step 3 does (StopAll of the engine): the
//     supervisor through its stop request (ended by force when it does not go), the till
//     window, a stray print bridge. A supervisor that survives that ends the uninstall.
//  4. The desktop and start-up entries and the start-menu folder (shortcuts.h) are removed.
//  5. releases, current.json and bin, the running launcher's own file included (moved aside
//     first where the system cannot remove a running program: RemoveRunningProgram), and
//     data/run, whose hand-over files (a journal among them) speak of what is gone.
//  6. The uninstall entry, when it names this root, goes last, so that a removal that failed
//     part-way can be started again from the list of installed programs.
//  7. data and backups stay, unless removeData: then they go too (the log with them), and
//     the root folder itself when nothing else is left in it.
#pragma once

#include <functional>
#include <string>

#include "internal/core/layout.h"
#include "internal/engine/install.h"
#include "internal/engine/platform.h"

namespace bl {

struct UninstallOptions {
  bool silent = false;
  bool removeData = false;
  // The running program's own file (SelfPath); removed with bin when it lies there.
  std::string selfPath;
  // The question of point 2; empty: Ask of notify.h.
  std::function<bool(const std::string& text)> ask;
  engine::Timing timing;
  engine::Probes probes;
};

struct UninstallOutcome {
  // 0 removed; 1 failed or nothing installed; 3 the person said no.
  int status = 0;
  // The sentence for the person (or, when silent, for standard error).
  std::string message;
};

// The question asked before anything is removed.
std::string UninstallQuestion(const Layout& l, bool removeData);

UninstallOutcome Uninstall(Platform& plat, const Layout& l, const UninstallOptions& o);

// Removes the running program's file `path`. Windows, which refuses to delete a running
// program, moves it into the user's temporary folder first and asks for it to be deleted at
// the next restart (which only an administrator may); Linux deletes it.
Result<void> RemoveRunningProgram(const std::string& path);
// Whether RemoveRunningProgram can work for `path`: on Windows the file must be on the drive
// of the temporary folder (a move to another drive would be a copy, and the running file
// could not be deleted after it). Asked before anything is removed.
Result<void> CanRemoveRunningProgram(const std::string& path);

}  // namespace bl
