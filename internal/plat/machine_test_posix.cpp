// The Linux machine: browsers on PATH, the launcher started for a root, the browser started with
// the till's command line (recording stand-ins for both).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <thread>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/plat/machine.h"
#include "internal/plat/open.h"
#include "internal/plat/testing/live_bridge.h"
#include "internal/procs/lock.h"

namespace bl {
namespace {

using namespace std::chrono_literals;
using testing::FileExists;
using testing::LiveBridge;
using testing::ReadFile;
using testing::ScratchDir;
using testing::UnusedPort;
using testing::WriteFile;

// ASSERT_EQ returns from this helper alone, so a failed chmod marks the test as failed but the
// test body still runs on.
void executable(const std::string& path, const std::string& script) {
  WriteFile(path, script);
  ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

// A program that writes its arguments, one per line, and its process number beside itself.
void recorder(const std::string& path) {
  // The arguments go to a temporary file that is renamed when complete, so a reader that sees
  // ".args" finds the whole list. The ".pid" file comes later and needs a wait of its own. mv has
  // its full path because one test narrows PATH to the browser's folder.
  executable(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
                   "/bin/mv \"$0.args.tmp\" \"$0.args\"\necho $$ > \"$0.pid\"\n");
}

// The recorder runs on its own after the call under test returns, so its file is polled for: 500
// tries of 10 ms, about 5 seconds at most. Each line break ends one argument.
std::vector<std::string> recorded(const std::string& path) {
  for (int i = 0; i < 500 && !FileExists(path + ".args"); i++) std::this_thread::sleep_for(10ms);
  std::vector<std::string> out;
  std::string text = ReadFile(path + ".args");
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

class PathGuard {
 public:
  // The old value is copied into a string before setenv runs, since the pointer from getenv may
  // not outlast the change.
  explicit PathGuard(const std::string& value) : old_(getenv("PATH") ? getenv("PATH") : "") {
    setenv("PATH", value.c_str(), 1);
  }
  ~PathGuard() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(Posix, NamesOfThisMachine) {
  Posix p;
  EXPECT_EQ(p.OS(), "linux");
  EXPECT_EQ(p.Arch(), "linux-x64");
  EXPECT_EQ(p.LauncherExe(), "brightledge-epos");
  EXPECT_EQ(p.RuntimeExe(), "node");
}

// The search goes name by name, each through the whole of PATH, so the order of names counts for
// more than the order of folders.
TEST(Posix, FindsTheFirstBrowserNameOnPath) {
  ScratchDir dir;
  executable(dir / "a/google-chrome", "#!/bin/sh\n");
  executable(dir / "b/chromium-browser", "#!/bin/sh\n");
  WriteFile(dir / "a/chromium", "not executable");
  ASSERT_TRUE(MkdirAll(dir / "c/chromium"));  // a folder is no program
  {
    // The list is c, an empty element, a, b. "chromium" is a folder in c and not executable in a,
    // so the next name is tried and found in b, although a, with google-chrome, comes earlier.
    PathGuard path(dir / "c" + "::" + dir / "a" + ":" + dir / "b");
    auto found = Posix().FindBrowser();
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.path, dir / "b/chromium-browser") << "chromium-browser comes before google-chrome";
  }
  {
    PathGuard path(dir / "c");
    EXPECT_FALSE(Posix().FindBrowser().found);
    EXPECT_EQ(Posix().FindBrowser().path, "");
  }
  EXPECT_EQ(FindOnPath("google-chrome", ":" + dir / "a"), dir / "a/google-chrome");
  // An empty list still gives one pass of the loop, over one empty element, which is skipped.
  EXPECT_EQ(FindOnPath("google-chrome", ""), "");
}

TEST(Posix, StartsTheSupervisorOfTheRoot) {
  ScratchDir root;
  std::string launcher = root / "bin/brightledge-epos";
  recorder(launcher);
  ASSERT_TRUE(Posix().StartService(Layout{root.path()}));
  EXPECT_EQ(recorded(launcher), (std::vector<std::string>{"supervise", "--root", root.path()}));
}

TEST(Posix, OpensTheTillInTheBrowserWithItsProfile) {
  ScratchDir root;
  Layout l{root.path()};
  LiveBridge bridge;
  bridge.Start(UnusedPort());
  // With the lock held by the test, OpenTillWith takes a supervisor to be running and does not try
  // to start the launcher, which this root lacks.
  auto held = TryLock(root.path());
  ASSERT_TRUE(held && held->taken);
  std::string browser = root / "tools/chromium";
  recorder(browser);

  // No browserProfile is recorded here, so the profile must fall back to the one in the root's
  // data folder.
  WriteFile(root / "data/state.json", "{\"port\": " + std::to_string(bridge.port()) + "}");
  Posix machine;
  ASSERT_TRUE(OpenTillWith(machine, l, browser));
  EXPECT_EQ(recorded(browser), KioskArgs(bridge.port(), Join(l.Data(), "browser-profile")));
  for (int i = 0; i < 500 && !FileExists(browser + ".pid"); i++) std::this_thread::sleep_for(10ms);
  std::string pid = ReadFile(Join(l.Run(), "browser.pid"));
  // The script's echo ends its number with a line break and browser.pid must not, hence the one
  // added here.
  EXPECT_EQ(pid + "\n", ReadFile(browser + ".pid")) << "its number, with nothing after it";

  // Without this, recorded() would find the first run's file at once and compare the old
  // arguments.
  ASSERT_TRUE(RemoveFile(browser + ".args"));
  WriteFile(root / "data/state.json",
            "{\"port\": " + std::to_string(bridge.port()) + ", \"browserProfile\": \"/profiles/till\"}");
  {
    PathGuard path(Dir(browser));  // OpenTill finds it on PATH
    ASSERT_TRUE(Posix().OpenTill(l));
  }
  EXPECT_EQ(recorded(browser), KioskArgs(bridge.port(), "/profiles/till"));
  held->release();
}

}  // namespace
}  // namespace bl
