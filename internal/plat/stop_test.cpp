// The stop step over an injected process table, on either system: which processes count
// under each system's rules, and the order and timing of closing, waiting and forcing.
#include "internal/plat/stop.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "internal/base/path.h"

namespace bl {
namespace {

using namespace std::chrono_literals;

// A raw string, so the backslashes are single here while the rows that spell out a path escape
// them.
const std::string kProfile = R"(C:\Brightledge\EPOS\data\browser-profile)";

// A Windows process as the Windows table lists it.
ProcEntry win(int pid, const char* name, std::optional<std::string> cmdline) { return {pid, {name}, std::move(cmdline), {}}; }

// A Linux process as the Linux table lists it: its kernel name and, with a command line, the
// base name of its first argument.
ProcEntry linux(std::string comm, std::vector<std::string> args) {
  // Each entry starts as pid 100, which is enough while the rules judge one process at a time;
  // linuxMachine() renumbers its entries because the stop sequence tells them apart by pid.
  // Without arguments the command line stays nullopt and the comm is the sole name, which is how
  // the "command line unreadable" row is made.
  ProcEntry p{100, {std::move(comm)}, std::nullopt, args};
  if (!args.empty()) {
    // The comm need not name the program: ThreadPoolForeg started as /usr/bin/google-chrome-stable
    // gets google-chrome-stable as its second name, and that name makes it count as a browser.
    p.names.push_back(Base(args[0]));
    std::string line;
    // Arguments are joined by single spaces without quoting, so the line alone cannot show where
    // an argument with a space ends; the entry's last field keeps them separate.
    for (const auto& a : args) line += (line.empty() ? "" : " ") + a;
    p.cmdline = line;
  }
  return p;
}

const std::string kLinuxProfile = "/r/data/browser-profile";

TEST(StopRules, WhichProcessesCountOnEachSystem) {
  struct Case {
    const char* what;
    const StopRules& rules;
    ProcEntry p;
    std::string profile;
    // Expected answers of IsTillBrowser, IsBrowserMain, IsOlderTillLoop and IsPrintBridge, in that
    // order. The second is true for node or vim as well: it tells a main process from a helper and
    // says nothing about being a browser, so it means something only together with the first.
    bool browser, main, loop, bridge;
  };
  const StopRules& W = WindowsStopRules();
  const StopRules& L = LinuxStopRules();
  const std::string till = "\"C:\\Chrome\\chrome.exe\" --kiosk --user-data-dir=" + kProfile;
  const std::string lp = kLinuxProfile;
  // Rows come in near pairs that differ in one condition. A till browser needs both a known
  // browser name and the profile, so firefox with the profile and chrome with another profile both
  // fail. On Linux the program name is case-sensitive ("Chromium" fails) while the profile path
  // and script names are not ("/R/DATA/Browser-Profile" and "START-BRIDGE.SH" pass). A loop or
  // bridge needs the right program as well as the script's name, so an editor or cat with the
  // script open is spared. An unreadable command line matches nothing.
  const Case cases[] = {
      // Windows.
      {"chrome with the profile", W, win(1, "chrome.exe", till), kProfile, true, true, false, false},
      {"edge with the profile in other letter case", W, win(2, "MSEDGE.EXE", "msedge --user-data-dir=c:\\brightledge\\epos\\DATA\\browser-profile"), kProfile, true, true, false, false},
      {"ordinary chrome", W, win(3, "chrome.exe", "chrome.exe --user-data-dir=C:\\Users\\a\\Chrome"), kProfile, false, true, false, false},
      {"unreadable command line", W, win(4, "chrome.exe", std::nullopt), kProfile, false, true, false, false},
      {"another program with the profile", W, win(5, "firefox.exe", till), kProfile, false, true, false, false},
      {"an empty profile protects every browser", W, win(1, "chrome.exe", till), "", false, true, false, false},
      {"older till loop", W, win(6, "cmd.exe", "cmd /c C:\\till\\bridge\\windows\\Start-Bridge.BAT"), kProfile, false, true, true, false},
      {"other batch file", W, win(7, "cmd.exe", "cmd /c open-till.bat"), kProfile, false, true, false, false},
      {"start-bridge.bat run by another program", W, win(8, "powershell.exe", "start-bridge.bat"), kProfile, false, true, false, false},
      {"print bridge", W, win(9, "node.exe", "node.exe C:\\EPOS\\releases\\1\\app\\bridge\\print-bridge.mjs"), kProfile, false, true, false, true},
      {"other node program", W, win(10, "node.exe", "node.exe server.mjs"), kProfile, false, true, false, false},
      {"print bridge with no command line", W, win(11, "node.exe", std::nullopt), kProfile, false, true, false, false},
      // Linux.
      {"chromium with the profile", L, linux("chromium", {"/usr/lib/chromium/chromium", "--kiosk", "--user-data-dir=" + lp}), lp, true, true, false, false},
      {"other letter case", L, linux("chrome", {"/opt/google/chrome/chrome", "--user-data-dir=/R/DATA/Browser-Profile"}), lp, true, true, false, false},
      {"name from the first argument", L, linux("ThreadPoolForeg", {"/usr/bin/google-chrome-stable", "--user-data-dir=" + lp}), lp, true, true, false, false},
      {"edge", L, linux("msedge", {"msedge", "--user-data-dir=" + lp}), lp, true, true, false, false},
      {"a helper process", L, linux("chromium", {"/usr/lib/chromium/chromium", "--type=renderer", "--user-data-dir=" + lp}), lp, true, false, false, false},
      {"ordinary browsing", L, linux("chromium", {"/usr/lib/chromium/chromium", "--user-data-dir=/home/u/.config/chromium"}), lp, false, true, false, false},
      {"empty profile protects every browser", L, linux("chromium", {"chromium", "--user-data-dir=" + lp}), "", false, true, false, false},
      {"command line unreadable", L, linux("chromium", {}), lp, false, true, false, false},
      {"not a browser", L, linux("firefox", {"firefox", "--profile", lp}), lp, false, true, false, false},
      {"an editor of the profile", L, linux("vim", {"vim", lp + "/Preferences"}), lp, false, true, false, false},
      {"a browser's name in other letter case is another program", L, linux("Chromium", {"Chromium", "--user-data-dir=" + lp}), lp, false, true, false, false},
      {"sh running the loop", L, linux("sh", {"/bin/sh", "/h/till/bridge/linux/start-bridge.sh"}), lp, false, true, true, false},
      {"bash, other letter case", L, linux("bash", {"bash", "/h/till/START-BRIDGE.SH"}), lp, false, true, true, false},
      {"the Windows loop under a shell", L, linux("dash", {"dash", "start-bridge.bat"}), lp, false, true, true, false},
      {"run through its first line", L, linux("start-bridge.sh", {"/bin/sh", "./start-bridge.sh"}), lp, false, true, true, false},
      {"an editor of the script", L, linux("vim", {"vim", "start-bridge.sh"}), lp, false, true, false, false},
      {"a shell doing something else", L, linux("bash", {"bash", "-c", "make"}), lp, false, true, false, false},
      {"node running the bridge", L, linux("node", {"node", "bridge/print-bridge.mjs"}), lp, false, true, false, true},
      {"nodejs, full path", L, linux("nodejs", {"/usr/bin/nodejs", "/r/releases/x/bridge/Print-Bridge.mjs"}), lp, false, true, false, true},
      {"node running something else", L, linux("node", {"node", "server.mjs"}), lp, false, true, false, false},
      {"another program naming the bridge", L, linux("cat", {"cat", "print-bridge.mjs"}), lp, false, true, false, false},
  };
  // Each row goes through all four checks, so it also proves that a process counted as one kind is
  // not taken for another.
  for (const auto& c : cases) {
    EXPECT_EQ(IsTillBrowser(c.p, c.profile, c.rules), c.browser) << c.what;
    EXPECT_EQ(IsBrowserMain(c.p), c.main) << c.what;
    EXPECT_EQ(IsOlderTillLoop(c.p, c.rules), c.loop) << c.what;
    EXPECT_EQ(IsPrintBridge(c.p, c.rules), c.bridge) << c.what;
  }
}

// A machine in a table: processes, and for each browser how many looks it takes to close
// after being asked (-1: never). Records every action in order, and every pause.
class FakeTable : public ProcessTable {
 public:
  std::vector<ProcEntry> procs;
  // A browser with no entry here never closes by itself, the same as one with -1.
  std::map<int, int> closesAfterLooks;  // pid -> looks after AskClose until gone
  std::vector<std::string> events;
  std::vector<std::chrono::milliseconds> pauses;

  std::vector<ProcEntry> List() override {
    // Each list after a pause is one look: closing browsers count down.
    std::vector<ProcEntry> out;
    // Listing changes nothing: the countdown runs in Sleep, so two lists without a pause between
    // them give the same result.
    for (const auto& p : procs)
      if (!gone_.count(p.pid)) out.push_back(p);
    return out;
  }
  void AskClose(int pid) override {
    events.push_back("close " + std::to_string(pid));
    // Asking only marks the process; it stays listed until enough pauses have passed. The set
    // ignores a repeated request, though the event would be recorded twice.
    asked_.insert(pid);
  }
  void Kill(int pid) override {
    events.push_back("kill " + std::to_string(pid));
    // A kill takes effect at once, and is recorded even for a process already gone, so a needless
    // one shows up as an extra event.
    gone_.insert(pid);
  }
  void Sleep(std::chrono::milliseconds d) override {
    pauses.push_back(d);
    for (int pid : asked_) {
      auto it = closesAfterLooks.find(pid);
      // With 2, the first pause leaves 1 and the second reaches 0, so the next list no longer has
      // the process. The test for > 0 comes before the decrement, which keeps -1 at -1 and stops a
      // finished count from going below 0.
      if (it != closesAfterLooks.end() && it->second > 0 && --it->second == 0) gone_.insert(pid);
    }
  }

 private:
  std::set<int> asked_, gone_;
};

// The bridge is listed first but expected to be killed last, so the order of events has to come
// from StopTill and not from the table. Process 14 has --type=renderer and is still asked to close
// under the Windows rules.
std::vector<ProcEntry> windowsMachine() {
  return {
      win(10, "node.exe", "node print-bridge.mjs"),
      win(11, "chrome.exe", "chrome --user-data-dir=" + kProfile),
      win(12, "chrome.exe", "chrome --user-data-dir=C:\\Users\\me\\Chrome"),
      win(13, "cmd.exe", "cmd /c start-bridge.bat"),
      win(14, "msedge.exe", "msedge --user-data-dir=" + kProfile + " --type=renderer"),
  };
}

std::vector<ProcEntry> linuxMachine() {
  std::vector<ProcEntry> m = {
      linux("node", {"node", "/r/releases/1/bridge/print-bridge.mjs"}),
      linux("chromium", {"/usr/lib/chromium/chromium", "--kiosk", "--user-data-dir=" + kLinuxProfile}),
      linux("chromium", {"/usr/lib/chromium/chromium", "--user-data-dir=/home/u/.config/chromium"}),
      linux("sh", {"/bin/sh", "/h/till/bridge/linux/start-bridge.sh"}),
      linux("chromium", {"/usr/lib/chromium/chromium", "--type=renderer", "--user-data-dir=" + kLinuxProfile}),
  };
  // Gives pids 10 to 14, with the same role at each number as in windowsMachine(): bridge, till
  // browser, ordinary browser, loop, helper.
  for (size_t i = 0; i < m.size(); ++i) m[i].pid = 10 + int(i);
  return m;
}

std::vector<std::chrono::milliseconds> pauses(int n, std::chrono::milliseconds each) {
  return std::vector<std::chrono::milliseconds>(size_t(n), each);
}

TEST(StopSequence, ClosesWaitsAndForcesInOrderOnEachSystem) {
  struct Case {
    const char* what;
    const StopRules& rules;
    std::vector<ProcEntry> procs;
    std::map<int, int> closesAfterLooks;
    std::string profile;
    // An empty {} takes the defaults, which the expected pauses below pin at 20 looks, 500 ms
    // apart.
    StopOptions options;
    std::vector<std::string> events;
    std::vector<std::chrono::milliseconds> pauses;
  };
  const StopRules& W = WindowsStopRules();
  const StopRules& L = LinuxStopRules();
  // Keeps pids 10 to 12: the bridge, one till browser and the ordinary one. With the loop cut off,
  // the events start with "close 11".
  const auto first3 = [](std::vector<ProcEntry> m) { return m.resize(3), m; };
  // In the first case 11 goes at the second pause and 14 at the third, so the wait ends after 3
  // pauses and nothing is forced. In the second, 14 never goes, so all 20 pauses pass before "kill
  // 14". On Linux 14 is not asked but still counts as a till browser, so it keeps the wait going
  // for 20 pauses although 11 left after two. With an empty profile there is nobody to wait for,
  // hence no pauses.
  const Case cases[] = {
      // The wait ends at the first look that finds no till browser.
      {"browsers that close are not forced", W, windowsMachine(), {{11, 2}, {14, 3}}, kProfile, {},
       {"kill 13", "close 11", "close 14", "kill 10"}, pauses(3, 500ms)},
      {"a browser that ignores the request is forced after twenty looks", W, windowsMachine(), {{11, 1}, {14, -1}},
       kProfile, {}, {"kill 13", "close 11", "close 14", "kill 14", "kill 10"}, pauses(20, 500ms)},
      {"an empty profile still stops the loop and the bridge, without a wait", W, windowsMachine(), {}, "", {},
       {"kill 13", "kill 10"}, {}},
      {"shorter pauses from the options", W, first3(windowsMachine()), {{11, -1}}, kProfile,
       {.closeChecks = 3, .closeEvery = 5ms}, {"close 11", "kill 11", "kill 10"}, pauses(3, 5ms)},
      // Linux asks only a browser's main process; a helper goes with the forced end.
      {"Linux: the main process is asked, a helper is not", L, linuxMachine(), {{11, 2}}, kLinuxProfile, {},
       {"kill 13", "close 11", "kill 14", "kill 10"}, pauses(20, 500ms)},
      {"Linux: an empty profile stops no browser", L, linuxMachine(), {}, "", {}, {"kill 13", "kill 10"}, {}},
  };
  for (const auto& c : cases) {
    // A fresh table for each case, so no asked or gone pids carry over.
    FakeTable t;
    t.procs = c.procs;
    t.closesAfterLooks = c.closesAfterLooks;
    // Sleep only records, so a wait of 20 times 500 ms takes no real time.
    StopTill(t, c.rules, c.profile, c.options);
    EXPECT_EQ(t.events, c.events) << c.what;
    // Compared whole: one look too many or a pause of another length fails the case.
    EXPECT_EQ(t.pauses, c.pauses) << c.what;
  }
}

}  // namespace
}  // namespace bl
