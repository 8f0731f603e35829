// Shortcuts on Windows: the four files made through the shell's link interface and read back
// the same way, and the known folders. (The rules of backup and restore: shortcuts_test.cpp.)
#include <gtest/gtest.h>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/plat/shell.h"
#include "internal/plat/shortcuts.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

ShortcutFolders scratchFolders(const ScratchDir& d) {
  return {d / "Desktop", d / "Startup", d / "Programs/Brightledge EPOS"};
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
  const ShortcutFolders d = scratchFolders(dir);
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
    auto made = SetupShortcutsIn(d, SystemShortcuts(d, l));
    ASSERT_TRUE(made) << made.error().Text();
    for (const auto& w : want) expectLink(w.file, w.link);
    auto listed = ListDir(dir / "Programs/Brightledge EPOS");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 2u);
  }
}

TEST(WindowsShortcuts, KnownFoldersOfThisUser) {
  ShortcutFolders d = SystemShortcutFolders();
  for (const auto& f : {d.desktop, d.startup, Dir(d.menu)}) {
    EXPECT_FALSE(f.empty());
    EXPECT_TRUE(IsDir(f)) << f;
  }
  EXPECT_EQ(Base(Dir(d.menu)), "Programs");
  EXPECT_EQ(Base(d.menu), "Brightledge EPOS");
  EXPECT_EQ(KnownFolder("00000000-0000-0000-0000-000000000000"), "");
  EXPECT_EQ(KnownFolder("not a folder id"), "");
}

}  // namespace
}  // namespace bl
