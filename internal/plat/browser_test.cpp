// The browser candidates and the machine type, as rules over the environment.
#include "internal/plat/browser.h"

#include <gtest/gtest.h>

#include <map>

#include "internal/base/path.h"

namespace bl {
namespace {

// The map is captured by value, so the lookup stays valid after the argument is gone. An unlisted
// name gives an empty string, just as EnvVar does for an unset variable.
EnvLookup envOf(std::map<std::string, std::string> vars) {
  return [vars](const std::string& name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
}

// Each variable holds its own letter, so a wrong order shows at once which folder came too early.
TEST(WindowsBrowser, CandidatesInOrderSkippingUnsetVariables) {
  auto all = WindowsBrowserCandidates(envOf({{"ProgramW6432", "W"},
                                             {"ProgramFiles", "P"},
                                             {"ProgramFiles(x86)", "X"},
                                             {"LOCALAPPDATA", "L"}}));
  // The expected paths go through Join as well, so the test does not depend on the separator of
  // the system it runs on.
  auto chrome = [](const char* base) { return Join(base, "Google", "Chrome", "Application", "chrome.exe"); };
  auto edge = [](const char* base) { return Join(base, "Microsoft", "Edge", "Application", "msedge.exe"); };
  EXPECT_EQ(all, (std::vector<std::string>{chrome("W"), chrome("P"), chrome("X"), chrome("L"), edge("X"), edge("P"),
                                           edge("W")}));
  // 32-bit Windows: no ProgramW6432, no ProgramFiles(x86).
  EXPECT_EQ(WindowsBrowserCandidates(envOf({{"ProgramFiles", "P"}, {"LOCALAPPDATA", "L"}})),
            (std::vector<std::string>{chrome("P"), chrome("L"), edge("P")}));
  // With no variables set, each candidate is skipped instead of becoming a relative path such as
  // "Google/Chrome".
  EXPECT_TRUE(WindowsBrowserCandidates(envOf({})).empty());
}

TEST(WindowsArch, MachineTypeFromTheEnvironment) {
  struct Case {
    const char* w6432;
    const char* arch;
    const char* want;
  };
  // In the "amd64" row the first variable is not empty, so "x86" is never consulted; the exact
  // comparison then fails and the answer is "win-x86".
  const Case cases[] = {
      {"AMD64", "x86", "win-x64"},  // a 32-bit program on 64-bit Windows
      {"", "x86", "win-x86"},
      {"", "AMD64", "win-x64"},
      {"ARM64", "x86", "win-x64"},
      {"", "ARM64", "win-x64"},
      {"amd64", "x86", "win-x86"},  // letter case as written
      {"", "", "win-x86"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WindowsArch(envOf({{"PROCESSOR_ARCHITEW6432", c.w6432}, {"PROCESSOR_ARCHITECTURE", c.arch}})), c.want)
        << c.w6432 << "/" << c.arch;
}

// The order is a preference, so the whole list is compared and not just its members.
TEST(LinuxBrowser, NamesInOrder) {
  EXPECT_EQ(LinuxBrowserNames(), (std::vector<std::string>{"chromium", "chromium-browser", "google-chrome",
                                                           "google-chrome-stable", "microsoft-edge"}));
}

}  // namespace
}  // namespace bl
