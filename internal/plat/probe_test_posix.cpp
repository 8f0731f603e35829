// Probing a Linux machine: the user's folders, the default root, free space, an older till.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/plat/legacy.h"
#include "internal/plat/machine.h"
#include "internal/plat/probe.h"
#include "internal/plat/testing/env_guard.h"
#include "internal/plat/user_dirs.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::EnvGuard;
using testing::ScratchDir;
using testing::WriteFile;

// Each row gives four variables and the folders they must lead to. An XDG value counts only when
// it is absolute; an empty or relative one gives way to the usual folder under HOME, and with
// neither the answer is empty.
TEST(PosixDirs, FollowHomeAndTheXdgVariables) {
  using V = std::optional<std::string>;
  // In the rows {} is an optional without a value and "" is one that holds an empty text; both
  // must lead to the same fallback.
  struct Case {
    const char* name;
    V home, data, config, desktop;
    std::string wantData, wantConfig, wantDesktop;
  } cases[] = {
      {"home only", "/h", {}, {}, {}, "/h/.local/share", "/h/.config", "/h/Desktop"},
      {"xdg set", "/h", "/d", "/c", "/s", "/d", "/c", "/s"},
      {"empty xdg", "/h", "", "", "", "/h/.local/share", "/h/.config", "/h/Desktop"},
      {"relative xdg ignored", "/h", "rel/d", "rel/c", "rel/s", "/h/.local/share", "/h/.config", "/h/Desktop"},
      {"trailing separators cleaned", "/h/", "/d//", {}, {}, "/d", "/h/.config", "/h/Desktop"},
      {"no home", {}, {}, {}, {}, "", "", ""},
      {"no home but xdg", {}, "/d", "/c", "/s", "/d", "/c", "/s"},
  };
  for (const auto& c : cases) {
    EnvGuard env({{"HOME", c.home}, {"XDG_DATA_HOME", c.data}, {"XDG_CONFIG_HOME", c.config},
                  {"XDG_DESKTOP_DIR", c.desktop}});
    EXPECT_EQ(DataHome(), c.wantData) << c.name;
    EXPECT_EQ(ConfigHome(), c.wantConfig) << c.name;
    EXPECT_EQ(DesktopDir(), c.wantDesktop) << c.name;
    // Both derived folders must stay empty when their base is empty; a bare join would otherwise
    // expect "/autostart" at the root of the file system.
    EXPECT_EQ(AutostartDir(), c.wantConfig.empty() ? "" : c.wantConfig + "/autostart") << c.name;
    EXPECT_EQ(ApplicationsDir(), c.wantData.empty() ? "" : c.wantData + "/applications") << c.name;
  }
}

// Takes the write test through its outcomes in turn: a first choice that works, one that cannot be
// created, and one that exists but takes no probe file.
TEST(PosixProbe, DefaultRootIsTheSystemFolderWhenItCanBeWritten) {
  ScratchDir d;
  const std::string first = d / "opt/brightledge/epos";
  EXPECT_EQ(DefaultRootFrom(first, d / "data"), first);
  EXPECT_TRUE(IsDir(first));
  EXPECT_FALSE(Exists(first + "/.write-test")) << "the probe file is removed";

  // The folder cannot be made (a file stands in the way): the user's data folder, untouched.
  WriteFile(d / "blocked", "a file");
  EXPECT_EQ(DefaultRootFrom(d / "blocked/epos", d / "data"), d / "data/brightledge/epos");
  EXPECT_FALSE(Exists(d / "data"));

  // The folder exists but the probe file cannot be written: the first choice stays behind.
  ASSERT_TRUE(MkdirAll(d / "ro/.write-test"));
  // A folder already holds the name .write-test, so opening a file of that name for writing fails
  // even for root, whom a folder without write permission would not stop.
  EXPECT_EQ(DefaultRootFrom(d / "ro", d / "data"), d / "data/brightledge/epos");
  EXPECT_TRUE(IsDir(d / "ro"));

  // The empty base adds no leading slash, so the answer is relative to the working folder.
  EXPECT_EQ(DefaultRootFrom(d / "blocked/epos", ""), "brightledge/epos");
}

// Other programs can change the free space between the two readings, so the figure is held against
// bounds and not against an exact value.
TEST(PosixProbe, FreeBytesOfTheVolumeForThisUser) {
  ScratchDir d;
  auto free = Posix().FreeBytes(d.path());
  ASSERT_TRUE(free) << free.error().Text();
  struct statvfs st;
  ASSERT_EQ(::statvfs(d.path().c_str(), &st), 0);
  // The share kept for root is not counted: at most the blocks available to users, and the
  // other figure only when the volume has no such share.
  EXPECT_LE(*free, uint64_t(st.f_bfree) * st.f_frsize);
  EXPECT_GT(*free, 0u);

  auto missing = Posix().FreeBytes(d / "no/such/folder");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().NotFound()) << missing.error().Text();
  // The length 3 keeps the NUL and the "b" in the string. FreeBytes must refuse it itself, because
  // statvfs would stop reading at the NUL and answer for "a".
  EXPECT_FALSE(Posix().FreeBytes(std::string("a\0b", 3)));
}

// An older till folder: index.html and bridge/print-bridge.mjs, plus whichever of `extra`.
void olderTill(const std::string& dir, const std::vector<std::string>& extra = {}) {
  WriteFile(dir + "/index.html", "<html>");
  WriteFile(dir + "/bridge/print-bridge.mjs", "// bridge");
  for (const auto& rel : extra) WriteFile(dir + "/" + rel, "x");
}

// First checks the list of candidates, then the choice among them. The place in the list decides,
// and a folder counts only when it has both index.html and the bridge script.
TEST(PosixProbe, OlderTillIsTheFirstCandidateWithBothFiles) {
  ScratchDir d;
  EXPECT_EQ(LegacyCandidates("/h", "/h/Desktop"),
            (std::vector<std::string>{"/h/Brightledge/brightledge-epos-till", "/h/brightledge-epos-till",
                                      "/h/Desktop/brightledge-epos-till"}));
  // Joined to an empty home, the two home entries would turn into relative paths, so only the
  // desktop's is left.
  EXPECT_EQ(LegacyCandidates("", "/s"), std::vector<std::string>{"/s/brightledge-epos-till"});
  EXPECT_TRUE(LegacyCandidates("", "").empty());

  const std::vector<std::string> c = {d / "one", d / "two", d / "three"};
  WriteFile(d / "one/index.html", "<html>");  // no bridge: does not count
  WriteFile(d / "profile/Default/x", "");
  EXPECT_FALSE(FindLegacyAmong(c, d / "profile")) << "a profile alone is no installation";

  // The fuller till is laid out in "three", yet "two" must win because it stands earlier in the
  // list; "one" still lacks its bridge and is passed over.
  olderTill(d / "three", {"config.js", "bridge/bridge.config.json", "bridge/dojo.config.json"});
  olderTill(d / "two", {"bridge/dojo.config.json"});
  auto l = FindLegacyAmong(c, d / "profile");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->Dir, d / "two");
  // Optional files that "two" lacks come back as empty texts, and nothing is borrowed from
  // "three", which has them.
  EXPECT_EQ(l->ConfigJS, "");
  EXPECT_EQ(l->BridgeConfig, "");
  EXPECT_EQ(l->DojoConfig, d / "two/bridge/dojo.config.json");
  EXPECT_EQ(l->Profile, d / "profile");

  auto three = FindLegacyAmong({d / "three"}, d / "no-profile");
  ASSERT_TRUE(three);
  EXPECT_EQ(three->ConfigJS, d / "three/config.js");
  EXPECT_EQ(three->BridgeConfig, d / "three/bridge/bridge.config.json");
  EXPECT_EQ(three->DojoConfig, d / "three/bridge/dojo.config.json");
  // A missing profile folder gives an empty path but does not keep the till from being found.
  EXPECT_EQ(three->Profile, "");
}

// Runs the whole search through the environment. The tills are added from the last candidate to
// the first, so each new one must take over from the one found before.
TEST(PosixProbe, FindLegacyLooksUnderTheHomeFolderAndTheDesktop) {
  ScratchDir d;
  auto env = testing::ScratchHome(d / "home");
  EXPECT_FALSE(Posix().FindLegacy());

  olderTill(d / "home/Desktop/brightledge-epos-till", {"config.js"});
  WriteFile(d / "home/.local/share/BrightledgeTill/Default/Preferences", "{}");
  auto l = Posix().FindLegacy();
  ASSERT_TRUE(l);
  EXPECT_EQ(l->Dir, d / "home/Desktop/brightledge-epos-till");
  EXPECT_EQ(l->ConfigJS, d / "home/Desktop/brightledge-epos-till/config.js");
  EXPECT_EQ(l->Profile, d / "home/.local/share/BrightledgeTill");

  // The home folder's own copy comes before the desktop's.
  olderTill(d / "home/brightledge-epos-till");
  EXPECT_EQ(Posix().FindLegacy()->Dir, d / "home/brightledge-epos-till");
  olderTill(d / "home/Brightledge/brightledge-epos-till");
  EXPECT_EQ(Posix().FindLegacy()->Dir, d / "home/Brightledge/brightledge-epos-till");

  // The older profile follows XDG_DATA_HOME.
  EnvGuard data({{"XDG_DATA_HOME", d / "data"}});
  // The data folder now lies where nothing exists yet. The profile still present under
  // .local/share must not be reported in its place.
  EXPECT_EQ(Posix().FindLegacy()->Profile, "");
  WriteFile(d / "data/BrightledgeTill/Local State", "{}");
  EXPECT_EQ(Posix().FindLegacy()->Profile, d / "data/BrightledgeTill");
}

}  // namespace
}  // namespace bl
