/*
 * Ends the programs that belong to the till, working only through the process table it is given.
 * StopTill takes a new listing for each step and filters it with one of the predicates, which want
 * both a fitting program name and a marker in the command line. The StopRules passed in supply the
 * names and the differences between the systems, so no step asks which system it runs on. Browsers
 * get a request and a wait before force, the others force at once.
 */
#include "internal/plat/stop.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace bl {
namespace {

// The cast matters: tolower is undefined for a negative char, which a byte of a non-ASCII path can
// be.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool sameName(const std::string& a, const std::string& b, const StopRules& r) {
  return r.namesIgnoreCase ? lower(a) == lower(b) : a == b;
}

bool namedOneOf(const ProcEntry& p, const std::vector<std::string>& names, const StopRules& r) {
  for (const auto& have : p.names)
    for (const auto& want : names)
      if (sameName(have, want, r)) return true;
  return false;
}

// An unreadable command line never matches: such a process is left alone.
bool holds(const ProcEntry& p, const std::string& marker) {
  // The test for an empty marker is needed because find reports an empty text in every string,
  // which would make every browser the till's.
  return p.cmdline && !marker.empty() && lower(*p.cmdline).find(lower(marker)) != std::string::npos;
}

bool goesByScriptName(const ProcEntry& p, const StopRules& r) {
  for (const auto& script : r.loopScripts) {
    const std::string stem = script.substr(0, script.rfind('.'));
    // Only the beginning is compared, so "start-bridge.sh" and a shortened "start-bridge.ba" both
    // match the stem "start-bridge".
    for (const auto& have : p.names)
      if (have.rfind(stem, 0) == 0) return true;
  }
  return false;
}

std::vector<ProcEntry> matching(ProcessTable& t, const std::function<bool(const ProcEntry&)>& want) {
  std::vector<ProcEntry> out;
  for (auto& p : t.List())
    if (want(p)) out.push_back(std::move(p));
  return out;
}

}  // namespace

const StopRules& WindowsStopRules() {
  static const StopRules r{
      .browsers = {"chrome.exe", "msedge.exe"},
      .shells = {"cmd.exe"},
      .loopScripts = {"start-bridge.bat"},
      .nodes = {"node.exe"},
      .namesIgnoreCase = true,
      // WM_CLOSE goes to a process's own windows, which a helper has none of.
      .askOnlyMainProcess = false,
  };
  return r;
}

const StopRules& LinuxStopRules() {
  static const StopRules r{
      .browsers = {"chromium", "chromium-browser", "chrome", "google-chrome", "google-chrome-stable", "msedge",
                   "microsoft-edge", "microsoft-edge-stable"},
      .shells = {"sh", "bash", "dash", "zsh", "ksh", "mksh", "busybox"},
      .loopScripts = {"start-bridge.sh", "start-bridge.bat"},
      .nodes = {"node", "nodejs"},
      .scriptsGoByTheirName = true,
      // SIGTERM to a helper would end it before its main process saved the till's data.
      .askOnlyMainProcess = true,
  };
  return r;
}

bool IsTillBrowser(const ProcEntry& p, const std::string& profile, const StopRules& r) {
  return namedOneOf(p, r.browsers, r) && holds(p, profile);
}

bool IsBrowserMain(const ProcEntry& p) {
  for (const auto& a : p.args)
    if (a.rfind("--type=", 0) == 0) return false;
  return true;
}

// The script's name alone is not enough: an editor with start-bridge.sh open holds it too, but is
// no shell and is left alone.
bool IsOlderTillLoop(const ProcEntry& p, const StopRules& r) {
  if (std::none_of(r.loopScripts.begin(), r.loopScripts.end(), [&](const auto& s) { return holds(p, s); }))
    return false;
  return namedOneOf(p, r.shells, r) || (r.scriptsGoByTheirName && goesByScriptName(p, r));
}

bool IsPrintBridge(const ProcEntry& p, const StopRules& r) {
  return namedOneOf(p, r.nodes, r) && holds(p, "print-bridge.mjs");
}

void StopTill(ProcessTable& t, const StopRules& r, const std::string& profile, const StopOptions& o) {
  auto tillBrowser = [&](const ProcEntry& p) { return IsTillBrowser(p, profile, r); };

  for (const auto& p : matching(t, [&](const ProcEntry& q) { return IsOlderTillLoop(q, r); })) t.Kill(p.pid);

  auto browsers = matching(t, tillBrowser);
  // Helpers that are not asked stay in the list, so they are still waited for and, if need be,
  // ended.
  for (const auto& p : browsers)
    if (!r.askOnlyMainProcess || IsBrowserMain(p)) t.AskClose(p.pid);
  for (int look = 0; look < o.closeChecks && !browsers.empty(); look++) {
    t.Sleep(o.closeEvery);
    // A new listing drops the browsers that have gone and picks up any started meanwhile. What the
    // last look finds is ended by force below.
    browsers = matching(t, tillBrowser);
  }
  for (const auto& p : browsers) t.Kill(p.pid);

  for (const auto& p : matching(t, [&](const ProcEntry& q) { return IsPrintBridge(q, r); })) t.Kill(p.pid);
}

}  // namespace bl
