// The root as Linux lets it be spelled: through a symbolic link, relative to the working
// folder, with "..", or with a name that is not UTF-8.
#include <unistd.h>

#include <filesystem>

#include "internal/core/records.h"
#include "internal/engine/journal.h"
#include "internal/engine/testing/testkit.h"

namespace bl::testing {
namespace {

const TestPayload v1;  // 0.8.2-b2026122002
const TestPayload v2("0.9.0", 2027010101);

TEST_F(EngineTest, RootSpelledAnotherWayIsOneRoot) {
  namespace fs = std::filesystem;
  const std::string real = tmp / "real/root";
  struct Case {
    const char* name;
    std::function<std::string()> spell;  // makes what it needs and returns the spelling
  } cases[] = {
      {"through a symbolic link",
       [&] {
         fs::create_directory_symlink(ToPath(tmp / "real"), ToPath(tmp / "link"));
         return tmp / "link/root";
       }},
      {"relative to the working folder", [&] { return FromPath(fs::relative(ToPath(real), fs::current_path())); }},
      {"with .. and a doubled separator", [&] { return tmp / "real" + "/x/..//root/"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RemoveAll(tmp / "real"));
    ASSERT_TRUE(RemoveAll(tmp / "link"));
    ASSERT_TRUE(MkdirAll(tmp / "real"));
    plat = FakePlatform{};
    root = c.spell();
    installed(v1);
    auto cut =
        install(v2, [](engine::Options& o) { o.AfterSwitch = [] { return Fail(engine::ErrSimulatedPowerCut()); }; });
    EXPECT_EQ(cut.Root, real);
    EXPECT_EQ(cut.BackupDir, Join(real, "backups", Base(cut.BackupDir)));
    auto j = DecodeJournal(ReadFile(Join(real, "data", "run", "upgrade.journal.json")));
    ASSERT_TRUE(j);
    EXPECT_EQ(j->BackupDir, cut.BackupDir);
    EXPECT_EQ(j->Profile, Join(real, "data", "browser-profile"));
    EXPECT_EQ(ReadState(real).state.ChromeProfile, Join(real, "data", "browser-profile"));

    // Resumed through the real path: the journal is this root's, and the run recovers it.
    root = real;
    auto r = install(v2);
    EXPECT_TRUE(r.OK) << r.Plain;
    EXPECT_TRUE(logHas("RECOVERY: a previous upgrade was interrupted (" + j->Stamp + "). Rolling back first."));
    EXPECT_EQ(ReadCurrent(real)->Release, v2.buildId());
  }
}

TEST_F(EngineTest, RootWhoseNameIsNotUtf8IsRefusedBeforeAnyChange) {
  for (const char* name : {"caf\xe9", "till-\xff", "a\xc0\xaf" "b", "\xed\xa0\x80"}) {
    SCOPED_TRACE(name);
    plat = FakePlatform{};
    root = Join(tmp / name, "root");
    auto r = install(v1);
    EXPECT_FALSE(r.OK);
    EXPECT_EQ(r.Plain,
              "The name of the install folder is not valid text, so the installer cannot record it safely. Please "
              "choose a folder whose name is ordinary text. Nothing on this computer was changed.");
    EXPECT_FALSE(Exists(tmp / name)) << "not even the log folder";
    EXPECT_EQ(r.LogFile, "") << "no log to point staff at";
    EXPECT_TRUE(plat.calls.empty()) << plat.calls.front();
  }
  // A name in UTF-8 is a name like any other.
  root = tmp / "caf\xc3\xa9/root";
  plat = FakePlatform{};
  auto r = install(v1);
  EXPECT_TRUE(r.OK) << r.Plain;
  EXPECT_EQ(ReadState(root).state.ChromeProfile, Join(root, "data", "browser-profile"));
}

}  // namespace
}  // namespace bl::testing
