// The final message, the same on every system.
#include "cmd/installer/front.h"

namespace bl::installer {

std::string FinishMessage(const engine::Result& r) {
  std::string msg = r.Plain;
  for (const auto& w : r.Warnings) msg += "\n\nNote: " + w;
  // A new installation has nothing previous worth pointing at.
  if (r.OK && r.Kind != engine::InstallMode::New && !r.BackupDir.empty())
    msg += "\n\nA backup of your previous set-up is saved in:\n" + r.BackupDir;
  // No log to point at when the run ended before it could make one (a root that cannot be
  // used, a log folder it may not write).
  if (!r.OK && !r.LogFile.empty()) msg += "\n\nIf you need help, send the file install.log from:\n" + r.LogFile;
  return msg;
}

}  // namespace bl::installer
