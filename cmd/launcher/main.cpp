// The launcher, brightledge-epos: opens the till (open, start, or no command), runs the
// supervisor (supervise), reports its own version (version), or removes the till from this
// computer (uninstall [--root R] [--silent] [--remove-data], uninstall.h).
//
// Exit codes: 0 success; 1 open, supervise or uninstall failed; 2 unknown command; 3 the
// uninstall was declined. It is a windowed
// program: what it writes to standard output and error is seen only by a caller that captures
// it, so the failures of open are shown in a message box instead.
#include "cmd/launcher/main.h"

#include <cstdio>

#include "cmd/launcher/args.h"
#include "internal/base/version.h"
#include "internal/plat/machine.h"
#include "internal/plat/notify.h"
#include "internal/plat/open.h"
#include "internal/plat/uninstall.h"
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

// Silent: the outcome on standard error only (a deployment tool reads the exit code); else in
// a message box, unless the person has just said no.
int uninstall(const Invocation& inv, const std::string& root) {
  UninstallOptions o;
  o.silent = inv.silent;
  o.removeData = inv.removeData;
  o.selfPath = SelfPath();
  auto plat = MakePlatform();
  UninstallOutcome out = Uninstall(*plat, Layout{root}, o);
  if (inv.silent || out.status == 3)
    write(stderr, out.message + "\n");
  else
    Notify(out.message);
  return out.status;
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
  if (inv.command == "uninstall") return uninstall(inv, root);
  write(stderr, "unknown command\n");
  return 2;
}

}  // namespace bl::launcher
