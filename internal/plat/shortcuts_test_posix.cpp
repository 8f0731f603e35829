// Desktop entries: the file text read back by the standard's own rules, and the set-up,
// backup and restore of the entries in scratch desktop, autostart and applications folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/plat/env_guard_test.h"
#include "internal/plat/posix.h"
#include "internal/plat/posix_entries.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// A reader of desktop entries as the standard describes them, independent of the writer:
// the value of a key with the string escapes undone.
std::string value(const std::string& text, const std::string& key) {
  size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return "<absent>";
  at += key.size() + 2;
  std::string raw = text.substr(at, text.find('\n', at) - at), out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out += raw[i];
      continue;
    }
    char c = raw[++i];
    out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

// Splits an (unescaped) Exec value into arguments: blanks separate, double quotes group with
// \" \` \$ \\ inside, "%%" is a literal "%".
std::vector<std::string> execArgs(const std::string& exec) {
  std::vector<std::string> out;
  std::string cur;
  bool inArg = false, quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (quoted) {
      if (c == '\\' && i + 1 < exec.size()) cur += exec[++i];
      else if (c == '"') quoted = false;
      else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') cur += exec[i++];
      else cur += c;
      continue;
    }
    if (c == ' ') {
      if (inArg) out.push_back(cur), cur.clear(), inArg = false;
      continue;
    }
    inArg = true;
    if (c == '"') quoted = true;
    else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') cur += exec[i++];
    else cur += c;
  }
  if (inArg) out.push_back(cur);
  return out;
}

TEST(DesktopEntry, EveryArgumentComesBackExactly) {
  const std::vector<std::string> awkward = {
      "/opt/brightledge/epos/bin/brightledge-epos",
      "/home/sam/Till Folder/bin/brightledge-epos",
      "/srv/it's \"ours\"/a\\b/$HOME/`id`/100%/x;y&z|(q)#*?<>~",
      "tab\there",
      "line\nbreak",
      " leading blank",
      "",
  };
  for (const auto& a : awkward) {
    DesktopEntry e{"Brightledge EPOS", "Open Brightledge EPOS", {a, "open", a}, a};
    std::string text = DesktopEntryText(e);
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_EQ(value(text, "Type"), "Application");
    EXPECT_EQ(value(text, "Name"), "Brightledge EPOS");
    EXPECT_EQ(value(text, "Comment"), "Open Brightledge EPOS");
    EXPECT_EQ(value(text, "Terminal"), "false");
    EXPECT_EQ(value(text, "Path"), a.empty() ? "<absent>" : a) << Quote(a);
    EXPECT_EQ(execArgs(value(text, "Exec")), e.exec) << Quote(a) << "\n" << text;
    // Every key stays on one line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), a.empty() ? 7 : 8) << text;
  }
}

TEST(DesktopEntry, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::string arg, want;
  } cases[] = {
      {"open", "open"},
      {"/opt/brightledge/epos/bin/brightledge-epos", "/opt/brightledge/epos/bin/brightledge-epos"},
      {"a b", "\"a b\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"$x`y`", "\"\\$x\\`y\\`\""},
      {"100%", "100%%"},
      {"a b%", "\"a b%%\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExecArg(c.arg), c.want) << c.arg;
  // In the file a backslash of a quoted argument is written four times.
  DesktopEntry e{"n", "", {"a\\b"}, ""};
  EXPECT_NE(DesktopEntryText(e).find("Exec=\"a\\\\\\\\b\"\n"), std::string::npos) << DesktopEntryText(e);
  EXPECT_EQ(DesktopEntryText(e).find("Comment="), std::string::npos);
  EXPECT_EQ(DesktopEntryText(e).find("Path="), std::string::npos);
}

struct Folders {
  explicit Folders(const ScratchDir& d) : dirs{d / "Desktop", d / "autostart", d / "apps/brightledge-epos"} {}
  EntryDirs dirs;
  std::string desktop(const std::string& n) const { return Join(dirs.desktop, n); }
  std::string startup(const std::string& n) const { return Join(dirs.startup, n); }
  std::string programs(const std::string& n) const { return Join(dirs.programs, n); }
};

TEST(DesktopEntries, SetUpForARootWithBlanks) {
  ScratchDir d;
  Folders f(d);
  const std::string root = d / "Till root/EPOS";
  WriteFile(f.desktop("Brightledge till.desktop"), "older till");
  WriteFile(f.startup("Brightledge print bridge.desktop"), "older bridge");
  WriteFile(f.desktop("My own.desktop"), "mine");
  for (int run = 0; run < 2; ++run) {  // twice: the same four entries, overwritten in place
    ASSERT_TRUE(SetupEntries(f.dirs, root, "brightledge-epos"));
    EXPECT_EQ(ListDir(f.dirs.desktop).value(), (std::vector<std::string>{"Brightledge EPOS.desktop", "My own.desktop"}));
    EXPECT_EQ(ListDir(f.dirs.startup).value(), std::vector<std::string>{"Brightledge EPOS.desktop"});
    EXPECT_EQ(ListDir(f.dirs.programs).value(),
              (std::vector<std::string>{"Logs and backups.desktop", "Printer settings.desktop"}));
  }
  EXPECT_EQ(ReadFile(f.desktop("My own.desktop")), "mine");

  struct Want {
    std::string file, name, comment;
    std::vector<std::string> exec;
    std::string path;
  } wants[] = {
      {f.desktop("Brightledge EPOS.desktop"), "Brightledge EPOS", "Open Brightledge EPOS",
       {root + "/bin/brightledge-epos", "open"}, root + "/bin"},
      {f.startup("Brightledge EPOS.desktop"), "Brightledge EPOS", "Opens Brightledge EPOS when this computer starts",
       {root + "/bin/brightledge-epos", "open"}, root + "/bin"},
      {f.programs("Printer settings.desktop"), "Printer settings",
       "Printer settings (save the file and they apply within seconds)",
       {"xdg-open", root + "/data/bridge.config.json"}, root + "/data"},
      {f.programs("Logs and backups.desktop"), "Logs and backups", "Logs and backups", {"xdg-open", root + "/data"},
       root + "/data"},
  };
  for (const auto& w : wants) {
    std::string text = ReadFile(w.file);
    EXPECT_EQ(value(text, "Name"), w.name) << w.file;
    EXPECT_EQ(value(text, "Comment"), w.comment) << w.file;
    EXPECT_EQ(execArgs(value(text, "Exec")), w.exec) << w.file;
    EXPECT_EQ(value(text, "Path"), w.path) << w.file;
    struct stat st;
    ASSERT_EQ(::stat(w.file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u) << w.file;
  }
}

TEST(DesktopEntries, RelativeRootIsMadeAbsolute) {
  ScratchDir d;
  Folders f(d);
  ASSERT_TRUE(SetupEntries(f.dirs, "rel/root", "brightledge-epos"));
  auto args = execArgs(value(ReadFile(f.desktop("Brightledge EPOS.desktop")), "Exec"));
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0][0], '/');
  EXPECT_EQ(Base(Dir(Dir(args[0]))), "root");
}

TEST(DesktopEntries, NoFoldersNoChange) {
  ScratchDir d;
  Folders f(d);
  WriteFile(f.desktop("Brightledge till.desktop"), "older till");
  for (auto blank : {&EntryDirs::desktop, &EntryDirs::startup, &EntryDirs::programs}) {
    EntryDirs dirs = f.dirs;
    dirs.*blank = "";
    auto r = SetupEntries(dirs, d / "root", "brightledge-epos");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), "could not find the Desktop or Start-up folder");
    EXPECT_EQ(ReadFile(f.desktop("Brightledge till.desktop")), "older till");
    EXPECT_FALSE(Exists(f.dirs.startup));
  }
}

TEST(DesktopEntries, BackupAndRestorePutBackExactlyTheListedEntries) {
  ScratchDir d;
  Folders f(d);
  // An older till's entries, and entries of the person's own that are never touched.
  WriteFile(f.desktop("Brightledge till.desktop"), "older till");
  WriteFile(f.startup("Brightledge print bridge.desktop"), "older bridge");
  WriteFile(f.startup("Brightledge EPOS.desktop"), "older epos");
  WriteFile(f.desktop("Notes.desktop"), "notes");
  WriteFile(f.startup("Clock.desktop"), "clock");

  const std::string backup = d / "backups/20260101-120000/shortcuts";
  ASSERT_TRUE(BackupEntries(f.dirs, backup));
  EXPECT_EQ(ListDir(backup + "/desktop").value(), std::vector<std::string>{"Brightledge till.desktop"});
  EXPECT_EQ(ListDir(backup + "/startup").value(),
            (std::vector<std::string>{"Brightledge EPOS.desktop", "Brightledge print bridge.desktop"}));

  ASSERT_TRUE(SetupEntries(f.dirs, d / "root", "brightledge-epos"));
  EXPECT_FALSE(Exists(f.desktop("Brightledge till.desktop")));
  EXPECT_FALSE(Exists(f.startup("Brightledge print bridge.desktop")));

  ASSERT_TRUE(RestoreEntries(f.dirs, backup));
  EXPECT_EQ(ListDir(f.dirs.desktop).value(), (std::vector<std::string>{"Brightledge till.desktop", "Notes.desktop"}));
  EXPECT_EQ(ListDir(f.dirs.startup).value(),
            (std::vector<std::string>{"Brightledge EPOS.desktop", "Brightledge print bridge.desktop", "Clock.desktop"}));
  EXPECT_EQ(ReadFile(f.desktop("Brightledge till.desktop")), "older till");
  EXPECT_EQ(ReadFile(f.startup("Brightledge EPOS.desktop")), "older epos");
  EXPECT_FALSE(Exists(f.dirs.programs)) << "the applications folder goes";
  EXPECT_EQ(ReadFile(f.desktop("Notes.desktop")), "notes");
}

TEST(DesktopEntries, NothingToSaveGivesEmptyFoldersAndARestoreThatOnlyRemoves) {
  ScratchDir d;
  Folders f(d);
  const std::string backup = d / "b/shortcuts";
  ASSERT_TRUE(BackupEntries(f.dirs, backup));
  EXPECT_TRUE(ListDir(backup + "/desktop").value().empty());
  EXPECT_TRUE(ListDir(backup + "/startup").value().empty());
  ASSERT_TRUE(SetupEntries(f.dirs, d / "root", "brightledge-epos"));
  ASSERT_TRUE(RestoreEntries(f.dirs, backup));
  EXPECT_TRUE(ListDir(f.dirs.desktop).value().empty());
  EXPECT_TRUE(ListDir(f.dirs.startup).value().empty());
  EXPECT_FALSE(Exists(f.dirs.programs));

  // A restore from a backup folder that was never made removes the entries just the same.
  ASSERT_TRUE(SetupEntries(f.dirs, d / "root", "brightledge-epos"));
  ASSERT_TRUE(RestoreEntries(f.dirs, d / "never-made"));
  EXPECT_TRUE(ListDir(f.dirs.desktop).value().empty());
}

TEST(DesktopEntries, AFolderThisComputerLacksIsNeitherReadNorWritten) {
  ScratchDir d;
  Folders f(d);
  // Names in the working folder must not be mistaken for the desktop's.
  WriteFile(d / "cwd/Brightledge EPOS.desktop", "not the desktop's");
  WriteFile(d / "b/desktop/Brightledge EPOS.desktop", "saved");
  std::error_code ec;
  auto before = std::filesystem::current_path(ec);
  ASSERT_FALSE(ec);
  std::filesystem::current_path(ToPath(d / "cwd"), ec);
  ASSERT_FALSE(ec);
  EntryDirs none{"", "", ""};
  bool saved = bool(BackupEntries(none, d / "b2"));
  bool restored = bool(RestoreEntries(none, d / "b"));
  std::filesystem::current_path(before, ec);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(restored);
  EXPECT_TRUE(ListDir(d / "b2/desktop").value().empty());
  EXPECT_EQ(ReadFile(d / "cwd/Brightledge EPOS.desktop"), "not the desktop's");
}

TEST(PosixShortcuts, UseTheFoldersOfTheScratchHome) {
  ScratchDir d;
  auto env = testing::ScratchHome(d / "home");
  Posix p;
  ASSERT_TRUE(p.BackupShortcuts(d / "backup"));
  ASSERT_TRUE(p.SetupShortcuts(Layout{d / "root"}, "/usr/bin/chromium"));
  EXPECT_TRUE(FileExists(d / "home/Desktop/Brightledge EPOS.desktop"));
  EXPECT_TRUE(FileExists(d / "home/.config/autostart/Brightledge EPOS.desktop"));
  EXPECT_TRUE(FileExists(d / "home/.local/share/applications/brightledge-epos/Printer settings.desktop"));
  EXPECT_TRUE(FileExists(d / "home/.local/share/applications/brightledge-epos/Logs and backups.desktop"));
  ASSERT_TRUE(p.RestoreShortcuts(d / "backup"));
  EXPECT_FALSE(FileExists(d / "home/Desktop/Brightledge EPOS.desktop"));
  EXPECT_FALSE(FileExists(d / "home/.config/autostart/Brightledge EPOS.desktop"));
  EXPECT_FALSE(Exists(d / "home/.local/share/applications/brightledge-epos"));
  EXPECT_TRUE(IsDir(d / "home/.local/share/applications"));

  testing::EnvGuard noHome({{"HOME", std::nullopt}});
  auto r = p.SetupShortcuts(Layout{d / "root"}, "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "could not find the Desktop or Start-up folder");
}

}  // namespace
}  // namespace bl
