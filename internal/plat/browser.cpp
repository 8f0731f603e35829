/*
 * Turns environment lookups into browser paths and a machine type, and lists the program names to
 * look for on Linux. Nothing here touches the disk, so a returned path may name a program that is
 * not installed.
 */
#include "internal/plat/browser.h"

#include "internal/base/path.h"

namespace bl {

std::vector<std::string> WindowsBrowserCandidates(const EnvLookup& env) {
  struct Candidate {
    const char* var;
    const char* vendor;
    const char* product;
    const char* exe;
  };
  // In a 64-bit process ProgramW6432 and ProgramFiles normally name the same folder, so a path can
  // come out twice; duplicates are kept.
  static const Candidate order[] = {
      {"ProgramW6432", "Google", "Chrome", "chrome.exe"},
      {"ProgramFiles", "Google", "Chrome", "chrome.exe"},
      {"ProgramFiles(x86)", "Google", "Chrome", "chrome.exe"},
      {"LOCALAPPDATA", "Google", "Chrome", "chrome.exe"},
      {"ProgramFiles(x86)", "Microsoft", "Edge", "msedge.exe"},
      {"ProgramFiles", "Microsoft", "Edge", "msedge.exe"},
      {"ProgramW6432", "Microsoft", "Edge", "msedge.exe"},
  };
  std::vector<std::string> out;
  for (const auto& c : order) {
    std::string base = env(c.var);
    if (base.empty()) continue;
    out.push_back(Join(base, c.vendor, c.product, "Application", c.exe));
  }
  return out;
}

const std::vector<std::string>& LinuxBrowserNames() {
  static const std::vector<std::string> names = {"chromium", "chromium-browser", "google-chrome",
                                                 "google-chrome-stable", "microsoft-edge"};
  return names;
}

std::string WindowsArch(const EnvLookup& env) {
  // Windows sets this one only for a 32-bit process on a 64-bit system, where
  // PROCESSOR_ARCHITECTURE would say "x86".
  std::string a = env("PROCESSOR_ARCHITEW6432");
  if (a.empty()) a = env("PROCESSOR_ARCHITECTURE");
  return a == "AMD64" || a == "ARM64" ? "win-x64" : "win-x86";
}

}  // namespace bl
