// The launcher, brightledge-epos: opens the till (open, start, or no command), runs the
// supervisor (supervise), or reports its own version (version).
//
// Exit codes: 0 success; 1 open or supervise failed; 2 unknown command. It is a windowed
// program: what it writes to standard output and error is seen only by a caller that captures
// it, so the failures of open are shown in a message box instead.
#include "cmd/launcher/main.h"

#include <cstdio>

#include "cmd/launcher/args.h"
#include "internal/base/version.h"
#include "internal/plat/notify.h"
#include "internal/plat/open.h"
#include "internal/procs/subprocess.h"
#include "internal/supervisor/supervisor.h"

namespace bl::launcher {

namespace {

void write(std::FILE* f, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}

int open(const std::string& root) {
  auto opened = OpenTillIfNeeded(root);
  if (!opened) {
    Notify("Brightledge EPOS could not open: " + opened.error().Text());
    return 1;
  }
  return 0;
}

int supervise(const std::string& root) {
  auto ran = supervisor::Run(root);
  if (!ran) {
    write(stderr, ran.error().Text() + "\n");
    return 1;
  }
  return 0;
}

}  // namespace

int Main(const std::vector<std::string>& args) {
  Invocation inv = ParseArgs(args);
  // The root is worked out before dispatching, for every command.
  std::string root = inv.root ? *inv.root : DefaultRootFor(SelfPath());
  if (inv.command == "open" || inv.command == "start") return open(root);
  if (inv.command == "version") {
    write(stdout, std::string("Brightledge EPOS ") + kProgramVersion + "\n");
    return 0;
  }
  if (inv.command == "supervise") return supervise(root);
  write(stderr, "unknown command\n");
  return 2;
}

}  // namespace bl::launcher
