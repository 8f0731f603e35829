/*
 * Brings a till from stopped to showing on the screen. OpenTillWith joins the steps: it has the
 * supervisor started if the root's lock is free, reads the port, polls the bridge's health address
 * and only then spawns the browser. The steps share the root folder, with its lock, state record
 * and pid file. Both programs are started detached, so they run on after the caller ends.
 */
#include "internal/plat/open.h"

#include <thread>

#include "internal/base/atomic.h"
#include "internal/base/clock.h"
#include "internal/base/fsutil.h"
#include "internal/base/http_client.h"
#include "internal/base/path.h"
#include "internal/plat/machine.h"
#include "internal/procs/lock.h"
#include "internal/procs/subprocess.h"

namespace bl {

Result<void> StartSupervisor(const std::string& root, const std::string& launcherName) {
  SpawnOptions so;
  so.program = Layout{root}.LauncherPath(launcherName);
  so.args = {"supervise", "--root", root};
  so.creation = Detached();
  auto started = Process::Spawn(so);
  if (!started) return Fail(started.error());
  return Ok();  // the process object lets go of the child without waiting for it
}

bool WaitHealthy(int port, std::chrono::milliseconds limit, const OpenOptions& o) {
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/health";
  auto deadline = Steady::now() + limit;
  // The time is checked only before a request, so the call can overrun. With the defaults, a
  // request begun at 39.9 s may last until 41.9 s, and the pause after it until 42.4 s. A limit of
  // 0 sends no request.
  while (Steady::now() < deadline) {
    auto status = HttpGet(url, o.requestLimit);
    if (status && *status == 200) return true;
    std::this_thread::sleep_for(o.pollEvery);
  }
  return false;
}

std::vector<std::string> KioskArgs(int port, const std::string& profile) {
  return {"--kiosk",
          "--app=http://localhost:" + std::to_string(port) + "/",
          "--user-data-dir=" + profile,
          "--no-first-run",
          "--no-default-browser-check",
          "--disable-pinch",
          "--overscroll-history-navigation=0",
          "--disable-features=TranslateUI",
          "--noerrdialogs",
          "--disable-infobars",
          "--disable-session-crashed-bubble"};
}

std::string ProfileFolder(const Layout& l, const State& s) {
  return s.ChromeProfile.empty() ? Join(l.Data(), "browser-profile") : s.ChromeProfile;
}

Result<void> OpenTillWith(Platform& p, const Layout& l, const std::string& browserPath, const OpenOptions& o) {
  if (!IsLocked(l.Root)) {
    if (auto started = p.StartService(l); !started) return started;
  }
  // A fresh supervisor does not change the port, so the state is read only after starting it.
  State state = ReadState(l.Root).state;
  // This wait also covers a supervisor that was started just now and is still coming up. Port 0 is
  // not singled out, so it uses up the whole wait before failing.
  if (!WaitHealthy(state.Port, o.healthWait, o)) return Fail("the print bridge is not answering");
  if (browserPath.empty()) return Fail("no web browser found");

  SpawnOptions so;
  so.program = browserPath;
  so.args = KioskArgs(state.Port, ProfileFolder(l, state));
  so.creation = Detached();
  auto browser = Process::Spawn(so);
  if (!browser) return Fail(browser.error());
  (void)MkdirAll(l.Run());
  (void)AtomicWrite(Join(l.Run(), "browser.pid"), std::to_string((*browser)->Pid()), 0644);
  return Ok();
}

Result<void> OpenTillIfNeeded(const std::string& root) { return MakePlatform()->OpenTill(Layout{root}); }

}  // namespace bl
