// The uninstall entry: the Windows values, their save in a backup, and on this system the
// entry written, saved, put back and removed by the rules of uninstall_entry.h.
#include "internal/plat/uninstall_entry.h"

#include <gtest/gtest.h>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/plat/machine.h"
#include "internal/plat/testing/entry_probe.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::EntryNow;
using testing::EntryScope;
using testing::ScratchDir;

TEST(UninstallEntry, WindowsValuesInTheirOrder) {
  struct Case {
    const char* root;
    const char* uninstall;
  } cases[] = {
      {"C:\\Brightledge\\EPOS",
       "\"C:\\Brightledge\\EPOS\\bin\\brightledge-epos.exe\" uninstall --root C:\\Brightledge\\EPOS"},
      // A blank quotes the root, so that the launcher's command line gives it back whole.
      {"D:\\Till two", "\"D:\\Till two\\bin\\brightledge-epos.exe\" uninstall --root \"D:\\Till two\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    const std::string exe = std::string(c.root) + "\\bin\\brightledge-epos.exe";
    auto v = WindowsUninstallValues(c.root, exe, {"0.9.0", "0.9.0-b2027010101", 123456}, "20270101");
    const std::vector<EntryValue> want{
        {"DisplayName", "Brightledge EPOS", std::nullopt},
        {"DisplayVersion", "0.9.0", std::nullopt},
        {"ReleaseId", "0.9.0-b2027010101", std::nullopt},
        {"Publisher", "Brightledge", std::nullopt},
        {"InstallLocation", c.root, std::nullopt},
        {"DisplayIcon", exe + ",0", std::nullopt},
        {"EstimatedSize", std::nullopt, 123456},
        {"UninstallString", c.uninstall, std::nullopt},
        {"QuietUninstallString", std::string(c.uninstall) + " --silent", std::nullopt},
        {"InstallDate", "20270101", std::nullopt},
        {"NoModify", std::nullopt, 1},
        {"NoRepair", std::nullopt, 1},
    };
    EXPECT_EQ(v, want);
  }
  // A size beyond what the value holds is given as the largest it can.
  EXPECT_EQ(WindowsUninstallValues("C:\\T", "C:\\T\\bin\\l.exe", {"1", "1-b1", uint64_t(1) << 40}, "")[6].number, UINT32_MAX);
}

TEST(UninstallEntry, SavedValuesComeBackOrAreRefused) {
  const std::vector<EntryValue> values{{"DisplayName", "Brightledge EPOS", std::nullopt},
                                       {"EstimatedSize", std::nullopt, 4294967295u},
                                       {"Comments", "", std::nullopt}};
  auto back = EntryValuesFrom(ParseJSON(DumpCompact(EntryValuesJson(values))).value());
  ASSERT_TRUE(back) << back.error().Text();
  EXPECT_EQ(*back, values);

  for (const char* bad : {R"({})", R"({"values": {}})", R"({"values": [{"text": "x"}]})",
                          R"({"values": [{"name": "A"}]})", R"({"values": [{"name": "A", "text": "x", "number": 1}]})",
                          R"({"values": [{"name": "A", "number": -1}]})",
                          R"({"values": [{"name": "A", "number": 4294967296}]})",
                          R"({"values": [{"name": "A", "text": 5}]})"}) {
    EXPECT_FALSE(EntryValuesFrom(ParseJSON(bad).value())) << bad;
  }
}

TEST(UninstallEntry, SaveFile) {
  ScratchDir dir;
  auto none = ReadEntrySave(dir.path());
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->saved) << "no save: nothing to put back";
  ASSERT_TRUE(WriteEntrySave(dir / "shortcuts", nullptr));
  auto saved = ReadEntrySave(dir / "shortcuts");
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->saved);
  EXPECT_TRUE(saved->entry.is_null()) << "saved that there was none";
  testing::WriteFile(dir / ("bad/" + std::string(kUninstallSaveFile)), "{\"other\": 1}");
  EXPECT_FALSE(ReadEntrySave(dir / "bad"));
}

// This system's entry through the platform object the programs use.
TEST(UninstallEntry, WrittenSavedRestoredAndRemovedForItsRootOnly) {
  EntryScope scope;
  ScratchDir dir;
  auto plat = MakePlatform();
  const Layout mine{dir / "EPOS"}, other{dir / "Other"};

  // A backup made when there was no entry puts back none.
  EXPECT_EQ(EntryNow(), std::nullopt);
  ASSERT_TRUE(plat->BackupUninstallEntry(dir / "b1"));
  ASSERT_TRUE(plat->WriteUninstallEntry(mine, {"0.8.2", "0.8.2-b2026122002", 2048}));
  const auto first = EntryNow();
  ASSERT_TRUE(first);
  for (const std::string& want : std::vector<std::string>{"0.8.2", "0.8.2-b2026122002", "2048", mine.Root, "uninstall", "--silent", "Brightledge"})
    EXPECT_NE(first->find(want), std::string::npos) << want << " in\n" << *first;
  ASSERT_TRUE(plat->RestoreUninstallEntry(dir / "b1"));
  EXPECT_EQ(EntryNow(), std::nullopt);

  // A backup of an entry puts exactly that back over a newer one.
  ASSERT_TRUE(plat->WriteUninstallEntry(mine, {"0.8.2", "0.8.2-b2026122002", 2048}));
  const auto before = EntryNow();
  ASSERT_TRUE(plat->BackupUninstallEntry(dir / "b2"));
  ASSERT_TRUE(plat->WriteUninstallEntry(mine, {"0.9.0", "0.9.0-b2027010101", 4096}));
  EXPECT_NE(EntryNow(), before);
  ASSERT_TRUE(plat->RestoreUninstallEntry(dir / "b2"));
  EXPECT_EQ(EntryNow(), before);
  // A folder without a save changes nothing.
  ASSERT_TRUE(plat->RestoreUninstallEntry(dir / "nothing-saved"));
  EXPECT_EQ(EntryNow(), before);

  // An online update's refresh rewrites this root's entry only.
  ASSERT_TRUE(RefreshUninstallEntry(*plat, other, {"0.9.5", "0.9.5-b2027020101", 4096}));
  EXPECT_EQ(EntryNow(), before) << "another root's refresh";
  ASSERT_TRUE(RefreshUninstallEntry(*plat, mine, {"0.9.5", "0.9.5-b2027020101", 4096}));
  ASSERT_TRUE(EntryNow());
  EXPECT_NE(EntryNow()->find("0.9.5-b2027020101"), std::string::npos) << *EntryNow();
  ASSERT_TRUE(plat->RestoreUninstallEntry(dir / "b2"));

  // Another root's uninstall leaves this root's entry; this root's removes it.
  ASSERT_TRUE(plat->RemoveUninstallEntry(other));
  EXPECT_EQ(EntryNow(), before);
  ASSERT_TRUE(plat->RemoveUninstallEntry(mine));
  EXPECT_EQ(EntryNow(), std::nullopt);
  ASSERT_TRUE(plat->RemoveUninstallEntry(mine)) << "no entry: nothing to do";
  ASSERT_TRUE(RefreshUninstallEntry(*plat, mine, {"0.9.5", "0.9.5-b2027020101", 4096}));
  EXPECT_EQ(EntryNow(), std::nullopt) << "a refresh makes no entry where there was none";
}

}  // namespace
}  // namespace bl
