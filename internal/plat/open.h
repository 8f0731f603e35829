// Starting the service and opening the till: the supervisor started in the background when
// none runs, the wait for the print bridge, and the browser opened as a full-screen app window
// with the till's own profile. Used by the launcher's open command and by the installer.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "internal/base/result.h"
#include "internal/core/layout.h"
#include "internal/core/records.h"
#include "internal/engine/platform.h"

namespace bl {

// The fixed durations of opening the till; tests shorten them.
struct OpenOptions {
  std::chrono::milliseconds healthWait{40000};   // how long the bridge may take to answer
  std::chrono::milliseconds requestLimit{2000};  // each health request's own limit
  std::chrono::milliseconds pollEvery{500};      // pause after each health request
};

// Starts <root>/bin/<launcherName> with "supervise", "--root", root, detached (no window, its
// own process group, outliving its starter), without waiting for it. The error is the start's.
Result<void> StartSupervisor(const std::string& root, const std::string& launcherName);

// True once GET http://127.0.0.1:<port>/api/health answers with status 200 before `limit`
// passed. The first request goes out at once; each may take requestLimit, and pollEvery passes
// after each one that did not succeed.
bool WaitHealthy(int port, std::chrono::milliseconds limit, const OpenOptions& o = {});

// The browser's command line, in this order: --kiosk, --app=http://localhost:<port>/,
// --user-data-dir=<profile>, --no-first-run, --no-default-browser-check, --disable-pinch,
// --overscroll-history-navigation=0, --disable-features=TranslateUI, --noerrdialogs,
// --disable-infobars, --disable-session-crashed-bubble.
std::vector<std::string> KioskArgs(int port, const std::string& profile);

// The till's browser profile: the state's browserProfile, else <root>/data/browser-profile.
std::string ProfileFolder(const Layout& l, const State& s);

// Opens the till:
//  1. when no supervisor holds the root's lock, p.StartService(l) (its error is returned);
//  2. the port from data/state.json (an unreadable file gives port 0);
//  3. WaitHealthy for healthWait, else "the print bridge is not answering";
//  4. an empty browser path gives "no web browser found";
//  5. the browser started detached with KioskArgs (its start error is returned);
//  6. data/run/browser.pid written with its process number (failures ignored).
// The supervisor comes first and the browser is looked at only once the bridge answered.
Result<void> OpenTillWith(Platform& p, const Layout& l, const std::string& browserPath,
                          const OpenOptions& o = {});

// The launcher's entry: OpenTill of this machine's platform with the root's Layout.
Result<void> OpenTillIfNeeded(const std::string& root);

}  // namespace bl
