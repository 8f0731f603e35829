/*
 * Picks processes out of a table snapshot by exact program name plus a marker found anywhere in
 * the command line, then closes or kills them in a fixed order. StopWindowsTill takes a new
 * snapshot through matching() for each group, so a print bridge that appears during the browser
 * wait is still caught by the last step.
 */
#include "internal/plat/winstop.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace bl {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // Without the cast, a byte of 0x80 or above could reach tolower as a negative number, which is
  // undefined.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool named(const WindowsProc& p, std::string_view name) { return lower(p.name) == name; }

// An unreadable command line never matches: such a process is left alone.
bool holds(const WindowsProc& p, const std::string& marker) {
  // find("") succeeds at position 0, so without the empty check an empty marker would match every
  // readable command line.
  return p.cmdline && !marker.empty() && lower(*p.cmdline).find(lower(marker)) != std::string::npos;
}

std::vector<int> matching(WindowsProcessTable& t, const std::function<bool(const WindowsProc&)>& want) {
  std::vector<int> pids;
  for (const auto& p : t.List())
    if (want(p)) pids.push_back(p.pid);
  return pids;
}

}  // namespace

bool IsWindowsTillBrowser(const WindowsProc& p, const std::string& profile) {
  return (named(p, "chrome.exe") || named(p, "msedge.exe")) && holds(p, profile);
}

bool IsWindowsOlderTillLoop(const WindowsProc& p) { return named(p, "cmd.exe") && holds(p, "start-bridge.bat"); }

bool IsWindowsPrintBridge(const WindowsProc& p) { return named(p, "node.exe") && holds(p, "print-bridge.mjs"); }

void StopWindowsTill(WindowsProcessTable& t, const std::string& profile, const WindowsStopOptions& o) {
  auto tillBrowser = [&](const WindowsProc& p) { return IsWindowsTillBrowser(p, profile); };

  for (int pid : matching(t, IsWindowsOlderTillLoop)) t.Kill(pid);

  auto browsers = matching(t, tillBrowser);
  for (int pid : browsers) t.AskClose(pid);
  for (int look = 0; look < o.closeChecks && !browsers.empty(); look++) {
    t.Sleep(o.closeEvery);
    // Listing afresh drops the browsers that have closed, so the forced step below does not use
    // their old pids.
    browsers = matching(t, tillBrowser);
  }
  for (int pid : browsers) t.Kill(pid);

  for (int pid : matching(t, IsWindowsPrintBridge)) t.Kill(pid);
}

}  // namespace bl
