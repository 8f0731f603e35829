// The Windows stop step over an injected process table: which processes count, and the
// order and timing of closing, waiting and forcing.
#include "internal/plat/winstop.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace bl {
namespace {

using namespace std::chrono_literals;

// A raw string, so the backslashes are single ones, as in a real path. The mixed case matters: the
// Edge row below spells the same folder differently and must still match.
const std::string kProfile = R"(C:\Brightledge\EPOS\data\browser-profile)";

TEST(WindowsStop, WhichProcessesCount) {
  // Each row carries the expected answer of all three predicates, so a row that should match one
  // also proves that the other two reject it.
  struct Case {
    const char* what;
    WindowsProc p;
    bool browser, loop, bridge;
  };
  const std::string till = "\"C:\\Chrome\\chrome.exe\" --kiosk --user-data-dir=" + kProfile;
  const Case cases[] = {
      {"chrome with the profile", {1, "chrome.exe", till}, true, false, false},
      {"edge with the profile in other letter case", {2, "MSEDGE.EXE", "msedge --user-data-dir=c:\\brightledge\\epos\\DATA\\browser-profile"}, true, false, false},
      {"ordinary chrome", {3, "chrome.exe", "chrome.exe --user-data-dir=C:\\Users\\a\\Chrome"}, false, false, false},
      {"unreadable command line", {4, "chrome.exe", std::nullopt}, false, false, false},
      {"another program with the profile", {5, "firefox.exe", till}, false, false, false},
      {"older till loop", {6, "cmd.exe", "cmd /c C:\\till\\bridge\\windows\\Start-Bridge.BAT"}, false, true, false},
      {"other batch file", {7, "cmd.exe", "cmd /c open-till.bat"}, false, false, false},
      {"start-bridge.bat run by another program", {8, "powershell.exe", "start-bridge.bat"}, false, false, false},
      {"print bridge", {9, "node.exe", "node.exe C:\\EPOS\\releases\\1\\app\\bridge\\print-bridge.mjs"}, false, false, true},
      {"other node program", {10, "node.exe", "node.exe server.mjs"}, false, false, false},
      {"print bridge with no command line", {11, "node.exe", std::nullopt}, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsWindowsTillBrowser(c.p, kProfile), c.browser) << c.what;
    EXPECT_EQ(IsWindowsOlderTillLoop(c.p), c.loop) << c.what;
    EXPECT_EQ(IsWindowsPrintBridge(c.p), c.bridge) << c.what;
  }
  EXPECT_FALSE(IsWindowsTillBrowser({1, "chrome.exe", till}, "")) << "an empty profile protects every browser";
}

// A machine in a table: processes, and for each browser how many looks it takes to close
// after being asked (-1: never). Records every action in order.
class FakeTable : public WindowsProcessTable {
 public:
  std::vector<WindowsProc> procs;
  // A browser without an entry here stays open after AskClose, just like one with -1.
  std::map<int, int> closesAfterLooks;  // pid -> looks after AskClose until gone
  // AskClose and Kill write here but List and Sleep do not, so the tests can compare the whole
  // sequence exactly; pauses are counted in `sleeps`.
  std::vector<std::string> events;
  int sleeps = 0;

  std::vector<WindowsProc> List() override {
    // Each list after a pause is one look: closing browsers count down.
    std::vector<WindowsProc> out;
    // Ended processes are only filtered out, never erased from procs, so the remaining ones keep
    // their table order and the expected events stay predictable.
    for (const auto& p : procs)
      if (!gone_.count(p.pid)) out.push_back(p);
    return out;
  }
  void AskClose(int pid) override {
    events.push_back("close " + std::to_string(pid));
    asked_.insert(pid);
  }
  void Kill(int pid) override {
    events.push_back("kill " + std::to_string(pid));
    gone_.insert(pid);
  }
  void Sleep(std::chrono::milliseconds d) override {
    // Holds StopWindowsTill to the default closeEvery; a test with another pause has to override
    // Sleep.
    EXPECT_EQ(d, 500ms);
    sleeps++;
    for (int pid : asked_) {
      auto it = closesAfterLooks.find(pid);
      // Only browsers that were asked count down. With {11, 2} the first Sleep leaves 1 and the
      // second reaches 0, so the List after the second pause no longer shows 11. The > 0 test
      // keeps -1 from ever getting there.
      if (it != closesAfterLooks.end() && it->second > 0 && --it->second == 0) gone_.insert(pid);
    }
  }

 private:
  std::set<int> asked_, gone_;
};

// The print bridge comes first in the table and the loop fourth, so the expected "kill 13" first
// and "kill 10" last can only come from the order of the steps. Chrome 12 has another profile, and
// its pid must not turn up in any event.
FakeTable machine() {
  FakeTable t;
  t.procs = {
      {10, "node.exe", "node print-bridge.mjs"},
      {11, "chrome.exe", "chrome --user-data-dir=" + kProfile},
      {12, "chrome.exe", "chrome --user-data-dir=C:\\Users\\me\\Chrome"},
      {13, "cmd.exe", "cmd /c start-bridge.bat"},
      {14, "msedge.exe", "msedge --user-data-dir=" + kProfile + " --type=renderer"},
  };
  return t;
}

TEST(WindowsStop, BrowsersThatCloseAreNotForced) {
  FakeTable t = machine();
  // 11 is gone at the second look and 14 at the third, so the wait takes three pauses and nothing
  // is left to force.
  t.closesAfterLooks = {{11, 2}, {14, 3}};
  StopWindowsTill(t, kProfile);
  EXPECT_EQ(t.events, (std::vector<std::string>{"kill 13", "close 11", "close 14", "kill 10"}));
  EXPECT_EQ(t.sleeps, 3) << "the wait ends at the first look that finds no till browser";
}

TEST(WindowsStop, BrowserThatIgnoresTheRequestIsForcedAfterTwentyLooks) {
  FakeTable t = machine();
  // 11 closes at the first look, but 14 keeps the list non-empty through all 20 default looks;
  // only 14 is then killed.
  t.closesAfterLooks = {{11, 1}, {14, -1}};
  StopWindowsTill(t, kProfile);
  EXPECT_EQ(t.events, (std::vector<std::string>{"kill 13", "close 11", "close 14", "kill 14", "kill 10"}));
  EXPECT_EQ(t.sleeps, 20);
}

TEST(WindowsStop, EmptyProfileStillStopsTheLoopAndTheBridge) {
  FakeTable t = machine();
  // With an empty profile no process counts as a till browser, so the browser list starts empty
  // and the wait loop is never entered.
  StopWindowsTill(t, "");
  EXPECT_EQ(t.events, (std::vector<std::string>{"kill 13", "kill 10"}));
  EXPECT_EQ(t.sleeps, 0) << "no till browser: no wait";
}

TEST(WindowsStop, ShorterPausesFromTheOptions) {
  FakeTable t = machine();
  // Keeps pids 10, 11 and 12: the bridge, the till's Chrome and the ordinary Chrome. The loop and
  // Edge drop out.
  t.procs.resize(3);
  t.closesAfterLooks = {{11, -1}};
  // This Sleep replaces the one that insists on 500 ms and counts closings down, so 11 stays open
  // through all three looks and has to be forced.
  struct Counting : FakeTable {
    std::vector<std::chrono::milliseconds> pauses;
    void Sleep(std::chrono::milliseconds d) override { pauses.push_back(d); }
  } c;
  c.procs = t.procs;
  StopWindowsTill(c, kProfile, {.closeChecks = 3, .closeEvery = 5ms});
  EXPECT_EQ(c.pauses, (std::vector<std::chrono::milliseconds>{5ms, 5ms, 5ms}));
  EXPECT_EQ(c.events, (std::vector<std::string>{"close 11", "kill 11", "kill 10"}));
}

}  // namespace
}  // namespace bl
