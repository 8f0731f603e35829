#include "cmd/installer/main.h"

#include <cstdio>

#include "cmd/installer/front.h"
#include "cmd/installer/options.h"
#include "cmd/installer/result_file.h"
#include "internal/base/path.h"
#include "internal/engine/install.h"
#include "internal/payload/embedded.h"
#include "internal/plat/machine.h"
#include "internal/procs/subprocess.h"

namespace bl::installer {

namespace {

constexpr const char* kProgram = "Brightledge-EPOS-Setup";

void write(std::FILE* f, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}

}  // namespace

int Main(const std::vector<std::string>& args) {
  ParseOutcome parsed = ParseOptions(args);
  if (parsed.kind == ParseOutcome::Error) {
    write(stderr, parsed.message + "\n" + Usage(kProgram));
    return kExitUsage;
  }
  if (parsed.kind == ParseOutcome::Help) {
    ShowHelp(Usage(kProgram));
    return kExitOK;
  }
  const Options& o = parsed.options;

  const std::string self = SelfPath();
  const std::string ownFolder = self.empty() ? "." : Dir(self);

  auto front = newFront(o.silent);
  if (!o.silent && !o.yes && !o.check && !front->Confirm(kConfirmText)) return kExitDeclined;

  auto payload = EmbeddedPayload(self, PayloadRoot());
  auto platform = MakePlatform();
  // The root is settled here, as the engine would settle it, so that the result file lands
  // in the same root and can say what was installed before the run.
  const std::string root = o.root.empty() ? platform->DefaultRoot() : o.root;
  RunRecord rec;
  rec.started = Clock::now();
  rec.checkOnly = o.check;
  rec.releaseBefore = InstalledRelease(root);

  engine::Options eo;
  eo.FS = payload.get();
  eo.Platform = platform.get();
  eo.Root = root;
  eo.Port = o.port;
  eo.SourceDir = ownFolder;
  eo.NoLaunch = o.noLaunch;
  eo.AllowOlder = o.allowOlder;
  eo.Check = o.check;
  eo.UI = front->UI();
  engine::Result r = engine::Install(engine::Context{}, std::move(eo));
  const int status = r.OK ? kExitOK : kExitFailed;

  // Before the final message box, so that the file is there even when nobody closes it. A
  // failure to write it has nowhere to be reported: the log is closed and the run's outcome
  // stands.
  rec.ended = Clock::now();
  rec.exitCode = status;
  // The record lands in the root as the run spelled it (its canonical form), and only when the
  // run had a log folder there: a root refused before anything was made (a name no JSON record
  // can hold, a folder that cannot be made) gets nothing written into it.
  const std::string usedRoot = r.Root.empty() ? root : r.Root;
  rec.releaseAfter = InstalledRelease(usedRoot);
  rec.result = r;
  if (!r.LogFile.empty()) (void)WriteRunRecord(usedRoot, rec);

  front->Finish(r);
  return status;
}

}  // namespace bl::installer
