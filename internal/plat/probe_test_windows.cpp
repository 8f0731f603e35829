// Probing a Windows machine: the default root with its write test, free space, and the older
// till's four candidate folders, with the environment pointed at scratch folders.
#include <gtest/gtest.h>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/plat/machine.h"
#include "internal/plat/probe.h"
#include "internal/plat/testing/win_env.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::ScratchDir;
using testing::WinEnvGuard;
using testing::WriteFile;

// A row with an error text must fail with a message that holds it, and a row with an empty text
// must pass. Both Windows 10.0 builds pass, since the build number plays no part in the decision.
TEST(WindowsProbe, OnlyWindows10AndLaterRunTheTill) {
  struct Case {
    unsigned major, minor, build;
    const char* error;  // empty: supported
  } cases[] = {
      {6, 1, 7601, "Windows 6.1 (build 7601) is older than Windows 10"},  // Windows 7
      {6, 3, 9600, "Windows 6.3 (build 9600) is older than Windows 10"},  // Windows 8.1
      {10, 0, 10240, ""},
      {10, 0, 22631, ""},  // Windows 11 still says 10.0
  };
  for (const auto& c : cases) {
    auto r = WindowsVersionSupported(c.major, c.minor, c.build);
    if (*c.error == 0) {
      EXPECT_TRUE(r) << c.build;
    } else {
      ASSERT_FALSE(r) << c.build;
      // The rows hold only the start of the message, so it is searched for as a part; the full
      // text goes on to name the till's Node.js.
      EXPECT_NE(r.error().Text().find(c.error), std::string::npos) << r.error().Text();
    }
  }
  // The test prefix's Wine presents itself as Windows 10: the kernel's answer is read and passes.
  EXPECT_TRUE(Windows{}.CheckSystem());
}

// SystemDrive may hold any folder here, because the code only adds a backslash to it and joins the
// rest. Pointing it at the scratch folder keeps the test from creating Brightledge\EPOS on the
// real drive.
TEST(WindowsProbe, DefaultRootIsOnTheSystemDriveWhenWritable) {
  ScratchDir dir;
  WinEnvGuard env;
  env.Set("SystemDrive", dir.path());
  env.Set("LOCALAPPDATA", dir / "local");
  std::string root = Windows().DefaultRoot();
  EXPECT_EQ(root, Join(dir.path(), "Brightledge", "EPOS"));
  EXPECT_TRUE(IsDir(root)) << "the first choice is created";
  EXPECT_FALSE(Exists(Join(root, ".write-test"))) << "the probe file is deleted again";
}

// A plain file takes the drive's place, so no folder can be made below it and the write test is
// never reached.
TEST(WindowsProbe, DefaultRootFallsBackToLocalAppDataWhenTheDriveIsNotUsable) {
  ScratchDir dir;
  WriteFile(dir / "drive", "a file where the drive's folder would be");
  WinEnvGuard env;
  env.Set("SystemDrive", dir / "drive");
  env.Set("LOCALAPPDATA", dir / "local");
  EXPECT_EQ(Windows().DefaultRoot(), Join(dir.path(), "local", "Brightledge", "EPOS"));
  EXPECT_FALSE(Exists(dir / "local")) << "the second choice is neither created nor tested";
  env.Set("LOCALAPPDATA", "");
  // With LOCALAPPDATA empty the fallback has no base left and becomes a path relative to the
  // working folder.
  EXPECT_EQ(Windows().DefaultRoot(), Join("Brightledge", "EPOS"));
}

TEST(WindowsProbe, FreeBytesForAnExistingFolderAndErrorForAMissingOne) {
  ScratchDir dir;
  auto free = Windows().FreeBytes(dir.path());
  ASSERT_TRUE(free) << free.error().Text();
  EXPECT_GT(*free, 0u);
  auto missing = Windows().FreeBytes(dir / "no/such/folder");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Code()) << "the system's error is kept: " << missing.error().Text();
  // The six characters are C, the colon, one backslash, a, the NUL and b. Without the length the
  // string would end before the NUL, and the check for it would have nothing to find.
  EXPECT_FALSE(Windows().FreeBytes(std::string("C:\\a\0b", 6)));
}

// Lays out an older till folder: which of its files exist.
void olderTill(const std::string& dir, bool bridge, bool index, bool configJS = true) {
  if (bridge) WriteFile(Join(dir, "bridge", "print-bridge.mjs"), "");
  if (index) WriteFile(Join(dir, "index.html"), "");
  // config.js does not decide whether a folder counts as a till; it only fills a field of the
  // result.
  if (configJS) WriteFile(Join(dir, "config.js"), "");
}

// The candidates run from the drive's Brightledge folder through the drive itself and the user's
// Brightledge folder to the user's desktop. An incomplete folder does not end the search: the next
// candidate is tried.
TEST(WindowsProbe, FindLegacyTakesTheFirstCompleteCandidate) {
  struct Case {
    const char* what;
    // The inner pair is the bridge first and index.html second, so {false, true} is a folder with
    // index.html only.
    std::vector<std::pair<const char*, std::pair<bool, bool>>> tills;  // folder -> bridge, index
    const char* want;                                                   // nullptr: none
  };
  const Case cases[] = {
      {"nothing there", {}, nullptr},
      {"drive's Brightledge folder first",
       {{"drive/Brightledge/brightledge-epos-till", {true, true}}, {"drive/brightledge-epos-till", {true, true}}},
       "drive/Brightledge/brightledge-epos-till"},
      {"index.html without the bridge does not count",
       {{"drive/Brightledge/brightledge-epos-till", {false, true}}, {"drive/brightledge-epos-till", {true, true}}},
       "drive/brightledge-epos-till"},
      {"the bridge without index.html does not count",
       {{"drive/brightledge-epos-till", {true, false}}, {"home/Brightledge/brightledge-epos-till", {true, true}}},
       "home/Brightledge/brightledge-epos-till"},
      {"the user's desktop last", {{"home/Desktop/brightledge-epos-till", {true, true}}},
       "home/Desktop/brightledge-epos-till"},
  };
  for (const auto& c : cases) {
    // Every row gets its own scratch folder, since a till left by an earlier row could come first
    // in the order and hide the one this row expects.
    ScratchDir dir;
    WinEnvGuard env;
    env.Set("SystemDrive", dir / "drive");
    env.Set("USERPROFILE", dir / "home");
    env.Set("LOCALAPPDATA", dir / "local");
    for (const auto& [folder, files] : c.tills) olderTill(dir / folder, files.first, files.second);
    auto found = Windows().FindLegacy();
    if (!c.want) {
      EXPECT_FALSE(found) << c.what;
      // `want` is null in this branch, and the checks below would build a path from it.
      continue;
    }
    ASSERT_TRUE(found) << c.what;
    EXPECT_EQ(found->Dir, dir / c.want) << c.what;
  }
}

// Looks at the fields beside the folder itself. A path is filled in only when its file exists, so
// the first search leaves config.js and dojo.config.json empty although the till is found.
TEST(WindowsProbe, FindLegacyFillsTheFilesThatExistAndTheProfile) {
  ScratchDir dir;
  WinEnvGuard env;
  env.Set("SystemDrive", dir / "drive");
  env.Set("USERPROFILE", dir / "home");
  env.Set("LOCALAPPDATA", dir / "local");
  WriteFile(dir / "local/BrightledgeTill/Default/Preferences", "{}");
  EXPECT_FALSE(Windows().FindLegacy()) << "the profile alone is no installation";

  const std::string till = dir / "drive/brightledge-epos-till";
  olderTill(till, true, true, /*configJS=*/false);
  WriteFile(Join(till, "bridge", "bridge.config.json"), "{}");
  auto found = Windows().FindLegacy();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->ConfigJS, "");
  EXPECT_EQ(found->BridgeConfig, Join(till, "bridge", "bridge.config.json"));
  EXPECT_EQ(found->DojoConfig, "");
  EXPECT_EQ(found->Profile, Join(dir.path(), "local", "BrightledgeTill"));

  // The same till is searched again after the two missing files are added: the result must follow
  // the disk as it is now, not the earlier answer.
  WriteFile(Join(till, "bridge", "dojo.config.json"), "{}");
  WriteFile(Join(till, "config.js"), "");
  found = Windows().FindLegacy();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->ConfigJS, Join(till, "config.js"));
  EXPECT_EQ(found->DojoConfig, Join(till, "bridge", "dojo.config.json"));
}

}  // namespace
}  // namespace bl
