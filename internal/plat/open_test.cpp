// Opening the till: the browser's command line, the profile, and the order of the checks, with
// the real print bridge answering (or not) on a loopback port.
#include "internal/plat/open.h"

#include <gtest/gtest.h>

#include <thread>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/plat/testing/live_bridge.h"
#include "internal/procs/lock.h"

namespace bl {
namespace {

using namespace std::chrono_literals;
using testing::FileExists;
using testing::LiveBridge;
using testing::ScratchDir;
using testing::UnusedPort;
using testing::WriteFile;

// Records what OpenTillWith asks of the platform; only StartService is expected.
class RecordingPlatform : public Platform {
 public:
  // Calls to StartService so far. Nothing is really started, so the root's lock stays free unless
  // a test takes it.
  int starts = 0;
  // What StartService answers; a test sets it to a failure to see that error passed on.
  Result<void> startResult = Ok();

  Result<void> StartService(const Layout&) override {
    starts++;
    return startResult;
  }
  // The names and lookups give fixed answers without failing the test. The operations that return
  // Result<void>, apart from StartService, go through unexpected().
  std::string Arch() override { return "test"; }
  Result<void> BackupShortcuts(const std::string&) override { return unexpected(); }
  Result<void> CheckSystem() override { return unexpected(); }
  std::string DefaultRoot() override { return ""; }
  BrowserFound FindBrowser() override { return {}; }
  std::optional<LegacyInstall> FindLegacy() override { return std::nullopt; }
  Result<uint64_t> FreeBytes(const std::string&) override { return Fail("unexpected"); }
  std::string LauncherExe() override { return "launcher"; }
  std::string OS() override { return "test"; }
  Result<void> OpenTill(const Layout&) override { return unexpected(); }
  Result<void> RestartLegacy(const std::optional<LegacyInstall>&) override { return unexpected(); }
  Result<void> RestoreShortcuts(const std::string&) override { return unexpected(); }
  Result<void> WriteUninstallEntry(const Layout&, const UninstallInfo&) override { return unexpected(); }
  Result<void> BackupUninstallEntry(const std::string&) override { return unexpected(); }
  Result<void> RestoreUninstallEntry(const std::string&) override { return unexpected(); }
  Result<void> RemoveUninstallEntry(const Layout&) override { return unexpected(); }
  std::string RuntimeExe() override { return "node"; }
  Result<void> SetupShortcuts(const Layout&, const std::string&) override { return unexpected(); }
  Result<void> StopEverything(const Layout&, const std::string&, const std::optional<LegacyInstall>&) override {
    return unexpected();
  }

 private:
  // Marks the test as failed without stopping it, and returns an error so that the caller under
  // test can finish in its normal way.
  Result<void> unexpected() {
    ADD_FAILURE() << "OpenTillWith asked for more than StartService";
    return Fail("unexpected");
  }
};

// Cases where the bridge stays silent use up the whole wait, so it is cut from 40 s to 1.5 s. The
// 500 ms pause is unchanged, which leaves room for about three requests when each is refused at
// once.
OpenOptions quick() {
  OpenOptions o;
  o.healthWait = 1500ms;
  return o;
}

// An empty profile is still written to the file; ProfileFolder treats it as none recorded.
void writeState(const ScratchDir& root, int port, const std::string& profile = "") {
  WriteFile(root / "data/state.json",
            "{\"port\": " + std::to_string(port) + ", \"browserProfile\": " + Quote(profile) + "}");
}

TEST(KioskArgs, ExactCommandLine) {
  // The vectors are compared element by element, so a change in the order of the arguments fails
  // too.
  EXPECT_EQ(KioskArgs(9000, "C:\\Till\\data\\browser-profile"),
            (std::vector<std::string>{"--kiosk", "--app=http://localhost:9000/",
                                      "--user-data-dir=C:\\Till\\data\\browser-profile", "--no-first-run",
                                      "--no-default-browser-check", "--disable-pinch",
                                      "--overscroll-history-navigation=0", "--disable-features=TranslateUI",
                                      "--noerrdialogs", "--disable-infobars", "--disable-session-crashed-bubble"}));
}

TEST(KioskArgs, ProfileIsTheRecordedOneOrTheRootsOwn) {
  Layout l{"Till"};
  State s;
  EXPECT_EQ(ProfileFolder(l, s), Join("Till", "data", "browser-profile"));
  s.ChromeProfile = Join("Profiles", "Till");
  EXPECT_EQ(ProfileFolder(l, s), Join("Profiles", "Till"));
}

TEST(WaitHealthy, AnswersOnceTheBridgeIsUp) {
  int port = UnusedPort();
  // The deadline has already come when the loop first checks it, so no request is sent.
  EXPECT_FALSE(WaitHealthy(port, 0ms)) << "no time, no answer";
  auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitHealthy(port, 700ms));
  // Only the lower bound is checked, because the last pause may run past the limit: requests at
  // about 0 and 500 ms end the call near 1000 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 700ms) << "it tries until the limit";

  LiveBridge bridge;
  // The bridge starts only after the first requests have failed. The thread uses the bridge and
  // the port by reference, so it is joined before the result is checked and before either goes
  // away.
  std::thread later([&] {
    std::this_thread::sleep_for(800ms);
    bridge.Start(port);
  });
  // The long limit costs nothing when all is well, as the wait ends with the first 200.
  bool up = WaitHealthy(port, 30s);
  later.join();
  EXPECT_TRUE(up) << "a bridge that comes up during the wait is seen";
}

TEST(OpenTillWith, StartsTheServiceOnlyWhenNoSupervisorHoldsTheLock) {
  ScratchDir root;
  Layout l{root.path()};
  RecordingPlatform p;
  // No state.json: port 0 is asked, which never answers; the browser is not even looked at.
  auto opened = OpenTillWith(p, l, "", quick());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().Text(), "the print bridge is not answering");
  // The start was asked for although the browser path is empty, because the browser is checked
  // last.
  EXPECT_EQ(p.starts, 1);

  // The test takes the lock as a supervisor would, so the next call goes straight to the health
  // wait and the count stays at 1.
  auto held = TryLock(root.path());
  ASSERT_TRUE(held && held->taken);
  opened = OpenTillWith(p, l, "", quick());
  EXPECT_EQ(p.starts, 1) << "a supervisor runs: not started again";
  held->release();

  // The lock is free again, so StartService is asked once more. Its error must come back as it is,
  // before any health wait.
  p.startResult = Fail("cannot start the launcher");
  opened = OpenTillWith(p, l, "", quick());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().Text(), "cannot start the launcher");
  // None of the three calls got as far as the browser, so none wrote its number.
  EXPECT_FALSE(FileExists(Join(l.Run(), "browser.pid")));
}

TEST(OpenTillWith, NeedsABrowserOnceTheBridgeAnswers) {
  ScratchDir root;
  Layout l{root.path()};
  LiveBridge bridge;
  bridge.Start(UnusedPort());
  // With a live bridge on the recorded port the health wait succeeds, which lets the browser
  // checks below be reached.
  writeState(root, bridge.port());
  auto held = TryLock(root.path());  // a supervisor "runs"
  ASSERT_TRUE(held && held->taken);
  RecordingPlatform p;

  auto opened = OpenTillWith(p, l, "", quick());
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().Text(), "no web browser found");

  // A path that is not empty passes the "no web browser found" check, so here the failure comes
  // from the spawn, and its text must name the program. browser.pid is written only after a spawn
  // that worked.
  std::string missing = root / "no-such-browser.exe";
  opened = OpenTillWith(p, l, missing, quick());
  ASSERT_FALSE(opened) << "a browser that cannot be started";
  EXPECT_NE(opened.error().Text().find("no-such-browser"), std::string::npos) << opened.error().Text();
  EXPECT_FALSE(FileExists(Join(l.Run(), "browser.pid")));
  EXPECT_EQ(p.starts, 0);
  held->release();
}

// The scratch root has no bin folder. Nobody waits for the supervisor, so a launcher that cannot
// be run must show in the result of the start itself.
TEST(StartSupervisor, FailsWhenTheLauncherIsMissing) {
  ScratchDir root;
  auto started = StartSupervisor(root.path(), "brightledge-epos.exe");
  EXPECT_FALSE(started);
}

}  // namespace
}  // namespace bl
