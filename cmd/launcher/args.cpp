/*
 * Turns the argument list into an Invocation in two passes, the root first so that the flag pass
 * can skip its value.
 */
#include "cmd/launcher/args.h"

#include "internal/base/path.h"

namespace bl::launcher {

Invocation ParseArgs(const std::vector<std::string>& args) {
  Invocation inv;
  inv.command = args.empty() ? "open" : args[0];
  // Index 0 holds the command, so 0 here means that no root value was found.
  size_t rootAt = 0;
  for (size_t i = 1; i + 1 < args.size(); i++) {
    if (args[i] == "--root") {
      inv.root = args[i + 1];
      rootAt = i + 1;
      break;
    }
  }
  for (size_t i = 1; i < args.size(); i++) {
    if (i == rootAt) continue;
    if (args[i] == "--silent") inv.silent = true;
    if (args[i] == "--remove-data") inv.removeData = true;
  }
  return inv;
}

std::string DefaultRootFor(const std::string& selfPath) {
  if (selfPath.empty()) return "";
  return Dir(Dir(selfPath));
}

}  // namespace bl::launcher
