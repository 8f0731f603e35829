/*
 * Ends a running installation in stages, gentlest first. The stop request, polling and kills
 * happen only if the lock is held at the start; the platform's stop and the port wait always
 * follow. Results of the file writes and the platform's stop are discarded, so the caller learns
 * only the report's two flags.
 */
#include "internal/engine/stop_all.h"

#include <chrono>
#include <thread>

#include "internal/base/atomic.h"
#include "internal/base/fsutil.h"
#include "internal/core/health.h"
#include "internal/core/records.h"
#include "internal/procs/lock.h"

namespace bl {

namespace {

void sleepFor(std::chrono::milliseconds d) {
  if (d.count() > 0) std::this_thread::sleep_for(d);
}

// How many tests a wait of `total` in turns of `every` makes: at least one.
int tests(std::chrono::milliseconds total, std::chrono::milliseconds every) {
  // A zero interval would divide by zero below.
  if (every.count() <= 0) return 1;
  const auto n = total / every;
  // Division drops the remainder: 25 ms by 10 gives 2 tests; 5 ms by 10 gives 0, raised to 1.
  return n < 1 ? 1 : int(n);
}

}  // namespace

StopReport StopAll(Platform& plat, const Layout& l, int port, const std::string& profile,
                   const std::optional<LegacyInstall>& legacy, const engine::Timing& t, const engine::Probes& p) {
  auto locked = [&] { return p.isLocked ? p.isLocked(l.Root) : IsLocked(l.Root); };
  auto kill = [&](int pid) { p.kill ? p.kill(pid) : Kill(pid); };
  auto free = [&](int at) { return p.portFree ? p.portFree(at) : PortFree(at); };

  StopReport rep;
  if (locked()) {
    (void)AtomicWrite(l.StopFile(), "stop", 0644, t.renames);
    bool held = true;
    for (int i = 0, n = tests(t.lockWait, t.lockPollEvery); i < n; ++i) {
      if (!locked()) {
        held = false;
        break;
      }
      sleepFor(t.lockPollEvery);
    }
    if (held) {
      if (auto st = ReadStatus(l.Root)) {
        kill(st->BridgePID);
        kill(st->SupPID);
      }
      sleepFor(t.afterKill);
      // Tested afresh, because `held` predates the kills.
      rep.lockStillHeld = locked();
    }
  }
  (void)plat.StopEverything(l, profile, legacy);
  (void)RemoveFile(l.StopFile());
  // The field defaults to true, so without this a wait that runs out would report a free port.
  rep.portFree = false;
  for (int i = 0, n = tests(t.portWait, t.portPollEvery); i < n; ++i) {
    if (free(port)) {
      rep.portFree = true;
      break;
    }
    sleepFor(t.portPollEvery);
  }
  return rep;
}

}  // namespace bl
