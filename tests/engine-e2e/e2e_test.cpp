// The installer engine end to end: real Install runs on a scratch root with payloads made by
// the payload assembly tool, the installed launcher's real supervisor started by the
// platform, the real print bridge on Node.js, and the real live check. The run script
// (tests/engine-e2e/run) makes the payloads and names their folder in BL_E2E_PAYLOADS:
//   v1, v2  two good releases;
//   bad     a release whose bridge serves other bytes than were installed;
// and the machine type in BL_E2E_ARCH. BL_E2E_SHOW_LOG=1 prints the install log at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "internal/base/atomic.h"
#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/core/health.h"
#include "internal/core/layout.h"
#include "internal/core/manifest.h"
#include "internal/core/records.h"
#include "internal/engine/install.h"
#include "internal/procs/lock.h"
#include "tests/engine-e2e/service_platform.h"
#include "tests/support/scratch.h"

namespace bl::e2e {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

class EngineEndToEnd : public ::testing::Test {
 protected:
  testing::ScratchDir tmp;
  std::string root = tmp / "EPOS";
  Layout layout{root};
  std::string payloads = env("BL_E2E_PAYLOADS");
  ServicePlatform plat{env("BL_E2E_ARCH")};
  int port = 0;

  void SetUp() override {
    if (payloads.empty()) GTEST_SKIP() << "run through tests/engine-e2e/run, which makes the payloads";
    // A port of its own, so that a till on this computer is never touched.
    for (int p = 20000 + static_cast<int>(SelfPid() % 20000); p < 65000; p += 7)
      if (PortFree(p)) {
        port = p;
        break;
      }
    ASSERT_NE(port, 0);
  }

  void TearDown() override {
    if (!env("BL_E2E_SHOW_LOG").empty()) std::printf("%s", testing::ReadFile(layout.InstallLog()).c_str());
    // Ends the supervisor as the installer would: the stop request, then by force.
    if (!IsLocked(root)) return;
    (void)AtomicWrite(layout.StopFile(), "stop");
    for (int i = 0; i < 40 && IsLocked(root); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (auto st = ReadStatus(root); st && IsLocked(root)) {
      Kill(st->BridgePID);
      Kill(st->SupPID);
    }
  }

  engine::Result install(const std::string& which) {
    FolderTree fs(Join(payloads, which));
    engine::Options o;
    o.FS = &fs;
    o.Platform = &plat;
    o.Root = root;
    o.Port = port;
    o.NoLaunch = true;
    o.HealthTimeout = std::chrono::seconds(40);
    return engine::Install({}, o);
  }

  std::string releaseOf(const std::string& which) {
    auto m = LoadManifest(FolderTree(Join(payloads, which)));
    return m ? ReleaseID(*m) : "";
  }

  // The live check of the release in force, done here, apart from the engine.
  Result<void> healthy(const std::string& release) {
    auto m = DecodeManifest(testing::ReadFile(Join(layout.Release(release), "RELEASE.json")));
    if (!m) return Fail(m.error());
    return HealthCheck(root, FilesFor(*m, plat.Arch()), release, port, std::chrono::seconds(10));
  }

  bool logHas(const std::string& text) {
    return testing::ReadFile(layout.InstallLog()).find(text) != std::string::npos;
  }
};

TEST_F(EngineEndToEnd, UpgradesPassTheirLiveCheckAndABadOneIsRolledBack) {
  const std::string r1 = releaseOf("v1"), r2 = releaseOf("v2"), bad = releaseOf("bad");
  ASSERT_FALSE(r1.empty() || r2.empty() || bad.empty());

  // A new installation: the supervisor starts the bridge, which passes the live check.
  auto first = install("v1");
  ASSERT_TRUE(first.OK) << first.Plain << "\n" << testing::ReadFile(layout.InstallLog());
  EXPECT_EQ(first.Mode, "new");
  EXPECT_TRUE(IsLocked(root)) << "the supervisor runs on";
  EXPECT_EQ(ReadStatus(root)->Release, r1);

  // An upgrade: the running supervisor is asked to stop, the new release started and tested.
  auto second = install("v2");
  ASSERT_TRUE(second.OK) << second.Plain << "\n" << testing::ReadFile(layout.InstallLog());
  EXPECT_EQ(second.Mode, "upgrade");
  EXPECT_TRUE(logHas("     The print bridge is running and every till file is served correctly."));
  EXPECT_EQ(ReadCurrent(root)->Release, r2);
  EXPECT_EQ(ReadStatus(root)->Release, r2);
  EXPECT_TRUE(healthy(r2)) << ErrText(healthy(r2));
  const std::string currentBefore = testing::ReadFile(layout.CurrentFile());

  // An upgrade whose bridge serves other bytes than were installed fails its live check and
  // puts the previous release back, running and healthy.
  auto third = install("bad");
  EXPECT_FALSE(third.OK);
  EXPECT_TRUE(third.RolledBack);
  EXPECT_EQ(third.Plain,
            "The new version started but did not pass its live check. Nothing has been lost: your previous working "
            "version has been restored. Your settings and saved data are as they were. To open the till, use the "
            "Brightledge EPOS shortcut on the desktop.")  // this platform has no browser to open it in
      << testing::ReadFile(layout.InstallLog());
  EXPECT_TRUE(logHas(": is not the file that was installed)")) << testing::ReadFile(layout.InstallLog());
  EXPECT_TRUE(logHas("ROLLBACK: previous version " + r2 + " is running and healthy"));
  EXPECT_EQ(testing::ReadFile(layout.CurrentFile()), currentBefore);
  EXPECT_FALSE(Exists(layout.Release(bad)));
  EXPECT_EQ(ReadStatus(root)->Release, r2);
  auto now = healthy(r2);
  EXPECT_TRUE(now) << ErrText(now);
  EXPECT_EQ(plat.starts, 4) << "v1, v2, the bad release, and v2 again";
}

}  // namespace
}  // namespace bl::e2e
