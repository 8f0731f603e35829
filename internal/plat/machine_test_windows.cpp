// The Windows machine: its names, the machine type and the browser from the environment.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>

#include "internal/base/path.h"
#include "internal/base/utf16.h"
#include "internal/plat/env.h"
#include "internal/plat/machine.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::ScratchDir;
using testing::WriteFile;

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  void Set(const std::string& name, const std::string& value) {
    // Only the value before the first Set is kept. When a test sets the same name twice, as with
    // PROCESSOR_ARCHITEW6432, the destructor still restores the original and not the value in
    // between.
    if (!saved_.count(name)) saved_[name] = {!EnvVar(name).empty(), EnvVar(name)};
    // A null value removes the variable, so Set with an empty string stands for "not set".
    SetEnvironmentVariableW(Widen(name).c_str(), value.empty() ? nullptr : Widen(value).c_str());
  }
  ~EnvGuard() {
    for (const auto& [name, old] : saved_)
      SetEnvironmentVariableW(Widen(name).c_str(), old.first ? Widen(old.second).c_str() : nullptr);
  }

 private:
  std::map<std::string, std::pair<bool, std::string>> saved_;
};

TEST(Windows, NamesOfThisMachine) {
  Windows w;
  EXPECT_EQ(w.OS(), "windows");
  EXPECT_EQ(w.LauncherExe(), "brightledge-epos.exe");
  EXPECT_EQ(w.RuntimeExe(), "node.exe");
  EnvGuard env;
  // Windows gives a 32-bit process on a 64-bit machine this pair: its own type in
  // PROCESSOR_ARCHITECTURE and the machine's in the other. The machine's must win, and with it
  // gone x86 is the answer.
  env.Set("PROCESSOR_ARCHITEW6432", "AMD64");
  env.Set("PROCESSOR_ARCHITECTURE", "x86");
  EXPECT_EQ(w.Arch(), "win-x64");
  env.Set("PROCESSOR_ARCHITEW6432", "");
  EXPECT_EQ(w.Arch(), "win-x86");
}

TEST(Windows, PrefersChromeAnywhereOverEdge) {
  ScratchDir dir;
  EnvGuard env;
  // All four folders are pointed into the scratch folder, so browsers installed on the test
  // machine cannot be found.
  env.Set("ProgramW6432", dir / "pf64");
  env.Set("ProgramFiles", dir / "pf");
  env.Set("ProgramFiles(x86)", dir / "pf86");
  env.Set("LOCALAPPDATA", dir / "local");
  EXPECT_FALSE(Windows().FindBrowser().found);

  WriteFile(dir / "pf/Microsoft/Edge/Application/msedge.exe", "edge");
  auto found = Windows().FindBrowser();
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.path, Join(dir.path(), "pf", "Microsoft", "Edge", "Application", "msedge.exe"));

  WriteFile(dir / "local/Google/Chrome/Application/chrome.exe", "chrome");
  EXPECT_EQ(Windows().FindBrowser().path, Join(dir.path(), "local", "Google", "Chrome", "Application", "chrome.exe"))
      << "Chrome only under the user's folder still wins over Edge";

  // Chrome's file is still there, but without the variable its folder is no longer a candidate, so
  // Edge is found again.
  env.Set("LOCALAPPDATA", "");
  EXPECT_EQ(Windows().FindBrowser().path, Join(dir.path(), "pf", "Microsoft", "Edge", "Application", "msedge.exe"));
}

}  // namespace
}  // namespace bl
