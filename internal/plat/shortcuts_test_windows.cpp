// Shortcuts on Windows: the four files made through the shell's link interface and read back
// the same way, the backup and restore of the listed names, and the known folders.
#include <gtest/gtest.h>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/plat/shelllink.h"
#include "internal/plat/winshortcuts.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

ShortcutDirs scratchDirs(const ScratchDir& d) {
  return {d / "Desktop", d / "Startup", d / "Programs"};
}

void expectLink(const std::string& file, const ShellLink& want) {
  auto got = LoadShellLink(file);
  ASSERT_TRUE(got) << got.error().Text();
  // The shell may store a bare program name with its folder: the name must be the same.
  if (Base(want.target) == want.target)
    EXPECT_EQ(Base(got->target), want.target) << file;
  else
    EXPECT_EQ(got->target, want.target) << file;
  EXPECT_EQ(got->args, want.args) << file;
  EXPECT_EQ(got->workDir, want.workDir) << file;
  EXPECT_EQ(got->description, want.description) << file;
  EXPECT_EQ(got->iconPath, want.iconPath) << file;
  EXPECT_EQ(got->iconIndex, want.iconIndex) << file;
}

TEST(WindowsShortcuts, TheFourShortcutsForARootWithBlanks) {
  ScratchDir dir;
  const ShortcutDirs d = scratchDirs(dir);
  for (const auto& f : {d.desktop, d.startup}) ASSERT_TRUE(MkdirAll(f));
  const Layout l{dir / "Till Root"};
  const std::string exe = Join(l.Root, "bin", "brightledge-epos.exe"), bin = Join(l.Root, "bin"),
                    data = Join(l.Root, "data");
  // (Built by appending: GCC 12 warns falsely about "\"" + text.)
  auto quoted = [](const std::string& text) {
    std::string q = "\"";
    q += text;
    q += '"';
    return q;
  };
  struct Want {
    std::string file;
    ShellLink link;
  };
  const Want want[] = {
      {dir / "Desktop/Brightledge EPOS.lnk", {exe, "open", bin, exe, 0, "Open Brightledge EPOS"}},
      {dir / "Startup/Brightledge EPOS.lnk", {exe, "open", bin, exe, 0, "Opens Brightledge EPOS when this computer starts"}},
      {dir / "Programs/Brightledge EPOS/Printer settings.lnk",
       {"notepad.exe", quoted(Join(data, "bridge.config.json")), data, "", 0,
        "Printer settings (save the file and they apply within seconds)"}},
      {dir / "Programs/Brightledge EPOS/Logs and backups.lnk",
       {"explorer.exe", quoted(data), data, "", 0, "Logs and backups"}},
  };
  for (int round = 0; round < 2; round++) {  // a second run overwrites the same four in place
    auto made = SetupShortcutsIn(d, l);
    ASSERT_TRUE(made) << made.error().Text();
    for (const auto& w : want) expectLink(w.file, w.link);
    auto listed = ListDir(dir / "Programs/Brightledge EPOS");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 2u);
  }
}

TEST(WindowsShortcuts, AMissingKnownFolderChangesNothing) {
  ScratchDir dir;
  WriteFile(dir / "Desktop/Brightledge till.lnk", "older");
  for (auto d : {ShortcutDirs{"", dir / "Startup", dir / "Programs"}, ShortcutDirs{dir / "Desktop", "", dir / "Programs"},
                 ShortcutDirs{dir / "Desktop", dir / "Startup", ""}}) {
    auto made = SetupShortcutsIn(d, Layout{dir / "root"});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().Text(), "could not find the Desktop or Start-up folder");
  }
  EXPECT_EQ(ReadFile(dir / "Desktop/Brightledge till.lnk"), "older");
  EXPECT_FALSE(Exists(dir / "Programs"));
}

TEST(WindowsShortcuts, OlderTillShortcutsAreBackedUpReplacedAndBroughtBack) {
  ScratchDir dir;
  const ShortcutDirs d = scratchDirs(dir);
  WriteFile(dir / "Desktop/Brightledge till.lnk", "older desktop");
  WriteFile(dir / "Startup/Brightledge print bridge.lnk", "older bridge");
  WriteFile(dir / "Desktop/My own.lnk", "mine");
  WriteFile(dir / "Startup/Other.lnk", "other");

  ASSERT_TRUE(BackupShortcutsFrom(d, dir / "backup"));
  EXPECT_EQ(ReadFile(dir / "backup/desktop/Brightledge till.lnk"), "older desktop");
  EXPECT_EQ(ReadFile(dir / "backup/startup/Brightledge print bridge.lnk"), "older bridge");
  EXPECT_EQ(ListDir(dir / "backup/desktop")->size(), 1u) << "only the listed names";
  EXPECT_EQ(ListDir(dir / "backup/startup")->size(), 1u);

  ASSERT_TRUE(SetupShortcutsIn(d, Layout{dir / "root"}));
  EXPECT_FALSE(FileExists(dir / "Desktop/Brightledge till.lnk"));
  EXPECT_FALSE(FileExists(dir / "Startup/Brightledge print bridge.lnk"));
  EXPECT_TRUE(FileExists(dir / "Desktop/Brightledge EPOS.lnk"));

  ASSERT_TRUE(RestoreShortcutsTo(d, dir / "backup"));
  EXPECT_EQ(ReadFile(dir / "Desktop/Brightledge till.lnk"), "older desktop");
  EXPECT_EQ(ReadFile(dir / "Startup/Brightledge print bridge.lnk"), "older bridge");
  EXPECT_FALSE(FileExists(dir / "Desktop/Brightledge EPOS.lnk")) << "not there at backup time";
  EXPECT_FALSE(FileExists(dir / "Startup/Brightledge EPOS.lnk"));
  EXPECT_FALSE(Exists(dir / "Programs/Brightledge EPOS")) << "the Start-menu folder is removed";
  EXPECT_EQ(ReadFile(dir / "Desktop/My own.lnk"), "mine") << "other names are never touched";
  EXPECT_EQ(ReadFile(dir / "Startup/Other.lnk"), "other");
}

TEST(WindowsShortcuts, NothingToBackUpGivesEmptyFolders) {
  ScratchDir dir;
  const ShortcutDirs d = scratchDirs(dir);
  ASSERT_TRUE(BackupShortcutsFrom(d, dir / "backup"));
  EXPECT_TRUE(IsDir(dir / "backup/desktop"));
  EXPECT_TRUE(IsDir(dir / "backup/startup"));
  EXPECT_TRUE(ListDir(dir / "backup/desktop")->empty());
  WriteFile(dir / "Desktop/Brightledge EPOS.lnk", "made later");
  ASSERT_TRUE(RestoreShortcutsTo(d, dir / "backup"));
  EXPECT_FALSE(FileExists(dir / "Desktop/Brightledge EPOS.lnk"));
}

TEST(WindowsShortcuts, CopyFailuresAreReturned) {
  ScratchDir dir;
  WriteFile(dir / "Desktop/Brightledge EPOS.lnk", "x");
  WriteFile(dir / "blocked", "a file where the backup folder would be");
  EXPECT_FALSE(copyNamed(dir / "Desktop", DesktopShortcutNames(), dir / "blocked/desktop"));
  // A folder in the way of the copy back.
  ASSERT_TRUE(MkdirAll(dir / "target/Brightledge EPOS.lnk/inside"));
  WriteFile(dir / "target/Brightledge EPOS.lnk/inside/f", "");
  EXPECT_FALSE(restoreNamed(dir / "target", DesktopShortcutNames(), dir / "Desktop"));
}

TEST(WindowsShortcuts, KnownFoldersOfThisUser) {
  ShortcutDirs d = dirs();
  for (const auto& f : {d.desktop, d.startup, d.programs}) {
    EXPECT_FALSE(f.empty());
    EXPECT_TRUE(IsDir(f)) << f;
  }
  EXPECT_EQ(Base(d.programs), "Programs");
  EXPECT_EQ(known("00000000-0000-0000-0000-000000000000"), "");
  EXPECT_EQ(known("not a folder id"), "");
}

}  // namespace
}  // namespace bl
