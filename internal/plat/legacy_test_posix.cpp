// Starting an older till again on Linux: its scripts run in its folder, as argument lists.
#include <gtest/gtest.h>

#include <thread>

#include "internal/base/fsutil.h"
#include "internal/plat/legacy.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using namespace std::chrono_literals;
using testing::FileExists;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// An older till whose scripts write down where and with what they ran.
std::string olderTill(const ScratchDir& d, const std::string& name, bool withStart, bool withOpen) {
  std::string dir = d / name;
  WriteFile(dir + "/index.html", "<html>");
  auto script = [&](const char* file) {
    WriteFile(dir + "/bridge/linux/" + file,
              "pwd > \"$0.ran.tmp\"; printf '%s\\n' \"$0\" >> \"$0.ran.tmp\"; mv \"$0.ran.tmp\" \"$0.ran\"\n");
  };
  if (withStart) script("start-bridge.sh");
  if (withOpen) script("open-till.sh");
  return dir;
}

std::string ranFile(const std::string& script) {
  for (int i = 0; i < 500 && !FileExists(script + ".ran"); ++i) std::this_thread::sleep_for(10ms);
  return ReadFile(script + ".ran");
}

TEST(PosixRestartOlderTill, StartsItsScriptsInItsFolderAsArgumentLists) {
  ScratchDir d;
  LegacyRestartOptions o;
  o.afterStartBridge = 10ms;
  EXPECT_TRUE(RestartLegacyTill(std::nullopt, o));

  // A folder name that a command text would mangle.
  std::string dir = olderTill(d, "it's a \"till\" & $HOME; `x`", true, true);
  LegacyInstall l{dir};
  ASSERT_TRUE(RestartLegacyTill(l, o));
  auto scripts = LegacyScripts(l);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], dir + "/bridge/linux/start-bridge.sh");
  EXPECT_EQ(scripts[1], dir + "/bridge/linux/open-till.sh");
  for (const auto& s : scripts) EXPECT_EQ(ranFile(s), dir + "\n" + s + "\n");

  // Only the opening script: started, the missing one skipped.
  std::string only = olderTill(d, "only-open", false, true);
  ASSERT_TRUE(RestartLegacyTill(LegacyInstall{only}, o));
  EXPECT_EQ(ranFile(only + "/bridge/linux/open-till.sh"), only + "\n" + only + "/bridge/linux/open-till.sh\n");
  EXPECT_FALSE(FileExists(only + "/bridge/linux/start-bridge.sh.ran"));

  // No scripts at all: nothing to start, and no failure.
  EXPECT_TRUE(RestartLegacyTill(LegacyInstall{olderTill(d, "none", false, false)}, o));
}

}  // namespace
}  // namespace bl
