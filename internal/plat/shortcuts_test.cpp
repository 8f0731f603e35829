// The rules of the shortcuts and start-up entries on either system: what a backup saves, what
// a set-up replaces, what a restore puts back, and what a folder this computer lacks means.
// The entries are this system's own (SystemShortcuts), made in scratch folders.
#include "internal/plat/shortcuts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "tests/support/scratch.h"
#include "tests/support/std_path.h"

namespace bl {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// The paths are only named here, not created, so a case that writes nothing into a folder leaves
// it to the set-up to make it. The menu folder lies one level below Programs, which lets a test
// tell its removal from the removal of its parent.
ShortcutFolders scratchFolders(const ScratchDir& d) {
  return {d / "Desktop", d / "Startup", d / "Programs/Brightledge EPOS"};
}

// A std::string, not the const char* of ShortcutExtension, so that + joins it to a literal.
std::string ext() { return ShortcutExtension(); }

// Every file of the desktop and start-up folders, "desktop/<name>" or "startup/<name>", with
// its content.
std::map<std::string, std::string> entries(const ShortcutFolders& f) {
  std::map<std::string, std::string> out;
  for (const auto& [dir, key] : {std::pair{f.desktop, "desktop/"}, std::pair{f.startup, "startup/"}}) {
    auto names = ListDir(dir);
    // A folder that cannot be listed counts as one without entries. The first case below needs
    // this: it starts without the folders and is compared again after set-up and restore.
    if (!names) continue;
    for (const auto& n : *names) out[key + n] = ReadFile(Join(dir, n));
  }
  return out;
}

TEST(ShortcutRules, BackupSetupAndRestoreOnThisSystem) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> before;  // "desktop/..." or "startup/..." -> content
    // Compared as a vector, so the order counts: the desktop's names first, then the start-up
    // folder's, each in the order ListDir gives them.
    std::vector<std::string> saved;             // what the backup holds, "desktop/..." or "startup/..."
  };
  const std::string x = ext();
  const Case cases[] = {
      {"nothing there", {}, {}},
      {"an older till's entries",
       {{"desktop/Brightledge till" + x, "older desktop"}, {"startup/Brightledge print bridge" + x, "older bridge"}},
       {"desktop/Brightledge till" + x, "startup/Brightledge print bridge" + x}},
      {"the older till's, ours from before and the person's own",
       {{"desktop/Brightledge till" + x, "older till"},
        {"startup/Brightledge print bridge" + x, "older bridge"},
        {"startup/Brightledge EPOS" + x, "older epos"},
        {"desktop/Notes" + x, "notes"},
        {"desktop/My own" + x, "mine"},
        {"startup/Clock" + x, "clock"}},
       {"desktop/Brightledge till" + x, "startup/Brightledge EPOS" + x, "startup/Brightledge print bridge" + x}},
      {"only the person's own", {{"desktop/Notes" + x, "notes"}, {"startup/Other" + x, "other"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir d;
    const ShortcutFolders f = scratchFolders(d);
    // The first letter picks the folder and the part after the slash is the file name:
    // "startup/Clock.lnk" is written to Startup/Clock.lnk.
    for (const auto& [rel, content] : c.before) WriteFile(d / (rel[0] == 'd' ? "Desktop" : "Startup") + "/" + rel.substr(rel.find('/') + 1), content);
    const std::string backup = d / "backups/20260101-120000/shortcuts";

    ASSERT_TRUE(BackupShortcutsFrom(f, backup));
    EXPECT_TRUE(IsDir(backup + "/desktop")) << "made even when there is nothing to save";
    EXPECT_TRUE(IsDir(backup + "/startup"));
    std::vector<std::string> saved;
    for (const char* part : {"desktop", "startup"}) {
      const auto names = ListDir(Join(backup, part)).value();
      for (const auto& n : names) {
        saved.push_back(std::string(part) + "/" + n);
        // at() throws for a name the case never wrote, so a stray file in the backup fails here
        // before the lists are compared.
        EXPECT_EQ(ReadFile(Join(backup, part, n)), c.before.at(std::string(part) + "/" + n));
      }
    }
    EXPECT_EQ(saved, c.saved) << "exactly the listed names that exist";

    for (int run = 0; run < 2; ++run) {  // twice: the same entries, overwritten in place
      auto made = SetupShortcutsIn(f, SystemShortcuts(f, Layout{d / "Till root"}));
      ASSERT_TRUE(made) << made.error().Text();
      auto now = entries(f);
      // Of the names set-up takes for its own, one may be left in each folder. The older till's
      // and the print bridge's entries must be gone, or the computer would start both programs.
      for (const auto& name : DesktopShortcutNames())
        EXPECT_EQ(now.count("desktop/" + name), name == "Brightledge EPOS" + x ? 1u : 0u) << name;
      for (const auto& name : StartupShortcutNames())
        EXPECT_EQ(now.count("startup/" + name), name == "Brightledge EPOS" + x ? 1u : 0u) << name;
      EXPECT_EQ(ListDir(f.menu).value(), (std::vector<std::string>{"Logs and backups" + x, "Printer settings" + x}));
    }

    // The backup was taken once, before both set-ups, so the restore must lead back to the state
    // before the first of them.
    ASSERT_TRUE(RestoreShortcutsTo(f, backup));
    // In the third case the start-up entry that set-up overwrote must read "older epos" again, and
    // in the first case no entry may be left.
    EXPECT_EQ(entries(f), c.before) << "every listed name as it was, every other one untouched";
    EXPECT_FALSE(Exists(f.menu)) << "the menu folder goes";
    EXPECT_TRUE(IsDir(Dir(f.menu))) << "not the folder it is in";
  }
}

// A backup folder that does not exist reads as one in which no listed name was saved: the restore
// takes set-up's entries away, puts none back and still succeeds.
TEST(ShortcutRules, ARestoreFromABackupNeverMadeOnlyRemoves) {
  ScratchDir d;
  const ShortcutFolders f = scratchFolders(d);
  WriteFile(d / "Desktop/Notes" + ext(), "notes");
  ASSERT_TRUE(SetupShortcutsIn(f, SystemShortcuts(f, Layout{d / "root"})));
  ASSERT_TRUE(RestoreShortcutsTo(f, d / "never-made"));
  EXPECT_EQ(entries(f), (std::map<std::string, std::string>{{"desktop/Notes" + ext(), "notes"}}));
  EXPECT_FALSE(Exists(f.menu));
}

TEST(ShortcutRules, AFolderThisComputerLacks) {
  ScratchDir d;
  const ShortcutFolders f = scratchFolders(d);
  WriteFile(d / "Desktop/Brightledge till" + ext(), "older till");
  // Set-up with any folder missing changes nothing at all.
  for (auto blank : {&ShortcutFolders::desktop, &ShortcutFolders::startup, &ShortcutFolders::menu}) {
    ShortcutFolders g = f;
    // A pointer to member blanks one folder a round. Every round must leave the disk as it was,
    // because the next one checks the same files.
    g.*blank = "";
    // The list is built for the blank folder without complaint, as SystemShortcuts has no way to
    // report an error. The refusal comes from SetupShortcutsIn.
    auto made = SetupShortcutsIn(g, SystemShortcuts(g, Layout{d / "root"}));
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().Text(), "could not find the Desktop or Start-up folder");
    EXPECT_EQ(ReadFile(d / "Desktop/Brightledge till" + ext()), "older till");
    // The test never made this folder or Programs, so finding either would show that set-up began
    // its work before it refused.
    EXPECT_FALSE(Exists(f.startup));
    EXPECT_FALSE(Exists(d / "Programs"));
  }

  // Backup and restore neither read nor write names in the working folder in its place.
  WriteFile(d / "cwd/Brightledge EPOS" + ext(), "not the desktop's");
  // Bait for the restore, as the file in cwd is for the backup. If a blank folder were taken for
  // the working one, the backup would save that file and the restore would overwrite it with
  // "saved".
  WriteFile(d / "b/desktop/Brightledge EPOS" + ext(), "saved");
  std::error_code ec;
  auto before = std::filesystem::current_path(ec);
  ASSERT_FALSE(ec);
  std::filesystem::current_path(ToPath(d / "cwd"), ec);
  ASSERT_FALSE(ec);
  ShortcutFolders none{"", "", ""};
  // Both results are kept and checked only once the working folder is back. An ASSERT between the
  // two changes would return with the whole test process still inside the scratch folder.
  bool saved = bool(BackupShortcutsFrom(none, d / "b2"));
  bool restored = bool(RestoreShortcutsTo(none, d / "b"));
  std::filesystem::current_path(before, ec);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(restored);
  // The folder is made although there was no desktop to read, and it stays empty.
  EXPECT_TRUE(ListDir(d / "b2/desktop").value().empty());
  EXPECT_EQ(ReadFile(d / "cwd/Brightledge EPOS" + ext()), "not the desktop's");
}

TEST(ShortcutRules, CopyFailuresAreReturned) {
  ScratchDir d;
  WriteFile(d / "Desktop/Brightledge EPOS" + ext(), "x");
  WriteFile(d / "blocked", "a file where the backup folder would be");
  // The parent of the destination is a file, so the folder for the copies cannot be made.
  EXPECT_FALSE(CopyNamed(d / "Desktop", DesktopShortcutNames(), d / "blocked/desktop"));
  // A folder in the way of the copy back.
  ASSERT_TRUE(MkdirAll(d / "target/Brightledge EPOS" + ext() + "/inside"));
  // With a file inside, the folder can neither be removed like an empty one nor be replaced by
  // renaming a file over it.
  WriteFile(d / "target/Brightledge EPOS" + ext() + "/inside/f", "");
  // The folder to restore comes first and the saved copies last, the other way round from
  // CopyNamed.
  EXPECT_FALSE(RestoreNamed(d / "target", DesktopShortcutNames(), d / "Desktop"));
}

// The older names have to stay in these lists: a name that is not listed is passed over by the
// backup and left in place by set-up, as the person's own entries are above.
TEST(ShortcutRules, NamesOfThisSystem) {
  const std::string x = ext();
  EXPECT_TRUE(x == ".lnk" || x == ".desktop") << x;
  EXPECT_EQ(DesktopShortcutNames(), (std::vector<std::string>{"Brightledge EPOS" + x, "Brightledge till" + x}));
  EXPECT_EQ(StartupShortcutNames(), (std::vector<std::string>{"Brightledge EPOS" + x, "Brightledge till" + x,
                                                               "Brightledge print bridge" + x}));
}

}  // namespace
}  // namespace bl
