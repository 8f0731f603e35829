// Run: the lock, the log and the stop request around the supervisor's loop.
#include "internal/supervisor/supervisor.h"

#include "internal/base/fsutil.h"
#include "internal/base/log.h"
#include "internal/base/path.h"
#include "internal/base/sha256.h"
#include "internal/core/layout.h"
#include "internal/procs/lock.h"
#include "internal/supervisor/loop.h"

namespace bl::supervisor {

std::string overlaySig(const std::string& root) {
  std::string sig;
  for (const char* name : {"bridge.config.json", "dojo.config.json"}) {
    if (auto digest = SHA256File(Join(Layout{root}.Data(), name))) sig += std::string(name) + "=" + *digest + ";";
  }
  return sig;
}

Result<void> Run(const std::string& root, const Options& options) {
  // The lock comes before anything else, so a second supervisor never touches a file.
  auto lock = TryLock(root);
  if (!lock) return Fail(lock.error());
  if (!lock->taken) return Ok();

  Layout l{root};
  (void)MkdirAll(l.Logs());
  (void)RemoveFile(l.StopFile());  // a request from before this start does not count
  {
    Loop loop(root, options, LogWriter::Open(l.BridgeLog(), options.logRotateAbove, "[supervisor] "));
    loop.Run();
  }  // the log is closed here, before the lock goes
  lock->release();
  return Ok();
}

}  // namespace bl::supervisor
