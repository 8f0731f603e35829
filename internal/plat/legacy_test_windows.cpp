// Starting an older till again on Windows: its batch files through cmd.exe, from folders
// whose names cmd.exe would otherwise take as commands.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/base/utf16.h"
#include "internal/plat/legacy.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using namespace std::chrono_literals;
using testing::FileExists;
using testing::ScratchDir;
using testing::WriteFile;

// Batch files that leave a mark: each writes its own name into BL_MARK_DIR.
void batch(const std::string& file, const std::string& mark) {
  // The closing exit matters: start runs a batch file in a cmd that would otherwise stay open
  // after the script ends.
  WriteFile(file, "@echo off\r\necho ran> \"%BL_MARK_DIR%\\" + mark + "\"\r\nexit\r\n");
}

// Polls for up to ten seconds (200 times 50 ms), since the scripts are started without waiting for
// them. The last check decides, so a file that appears during the final sleep still counts.
bool waitForFile(const std::string& path) {
  for (int i = 0; i < 200 && !FileExists(path); i++) std::this_thread::sleep_for(50ms);
  return FileExists(path);
}

TEST(WindowsLegacyRestart, StartsBothBatchFilesFromFoldersNamedLikeCommands) {
  ScratchDir dir;
  const std::string marks = dir / "marks", cwd = dir / "cwd";
  ASSERT_TRUE(MkdirAll(marks) && MkdirAll(cwd));
  // The batch files expand this variable when they run, so it must be set before the first one
  // starts.
  SetEnvironmentVariableW(L"BL_MARK_DIR", Widen(marks).c_str());
  wchar_t oldCwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, oldCwd);
  // A command split off at `&` would run in the working folder: `mkdir injected` shows it.
  SetCurrentDirectoryW(Widen(cwd).c_str());

  // If the quoting failed, the second name would split at & into a command of its own; the third
  // tries a caret in front of the &.
  for (const char* folder : {"Bob & Ann ^ Co", "a & mkdir injected & b", "x^&mkdir injected"}) {
    LegacyInstall l;
    l.Dir = dir / folder;
    // The marks of all folders share one directory. Hashing the folder name gives each a file name
    // of its own without & or ^, so the mark itself cannot upset the batch file.
    const std::string mark = std::string("start-bridge ") + std::to_string(std::hash<std::string>{}(folder));
    batch(Join(l.Dir, "bridge", "windows", "start-bridge.bat"), mark + ".ran");
    batch(Join(l.Dir, "bridge", "windows", "open-till.bat"), mark + ".open.ran");
    auto started = RestartLegacyTill(l, {.afterStartBridge = 10ms});
    ASSERT_TRUE(started) << started.error().Text();
    EXPECT_TRUE(waitForFile(Join(marks, mark + ".ran"))) << folder;
    EXPECT_TRUE(waitForFile(Join(marks, mark + ".open.ran"))) << folder;
  }
  // A split-off command would run in another process, so it gets time to act before its absence is
  // taken as proof.
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(Exists(Join(cwd, "injected"))) << "a folder name added a command";
  // Windows does not remove a folder that is a process's current one, so the test leaves it before
  // the scratch folder goes away.
  SetCurrentDirectoryW(oldCwd);
}

TEST(WindowsLegacyRestart, OnlyWhatExistsAndTheWaitAfterTheBridge) {
  EXPECT_TRUE(RestartLegacyTill(std::nullopt)) << "none: nothing to start";
  ScratchDir dir;
  SetEnvironmentVariableW(L"BL_MARK_DIR", Widen(dir.path()).c_str());
  LegacyInstall l;
  l.Dir = dir / "till";
  batch(Join(l.Dir, "bridge", "windows", "open-till.bat"), "open.ran");
  auto t0 = std::chrono::steady_clock::now();
  // Only open-till.bat exists, so the loop skips index 0 together with its wait. Were the five
  // seconds spent anyway, the elapsed time below would reach the limit.
  ASSERT_TRUE(RestartLegacyTill(l, {.afterStartBridge = 5s}));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s) << "no wait without start-bridge.bat";
  EXPECT_TRUE(waitForFile(dir / "open.ran"));

  LegacyInstall percent;
  percent.Dir = dir / "100%till";
  batch(Join(percent.Dir, "bridge", "windows", "start-bridge.bat"), "percent.ran");
  // The percent sign makes CmdStartLine refuse the path, and RestartLegacyTill passes that error
  // on unchanged.
  auto refused = RestartLegacyTill(percent, {.afterStartBridge = 10ms});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().Text().find("cannot hand"), std::string::npos);
}

}  // namespace
}  // namespace bl
