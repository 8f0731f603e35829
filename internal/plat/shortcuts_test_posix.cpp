// Desktop entries: the file text read back by the standard's own rules, and the entries set
// up in scratch desktop, autostart and applications folders. (The rules of backup and
// restore: shortcuts_test.cpp.)
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/plat/desktop_entry.h"
#include "internal/plat/machine.h"
#include "internal/plat/shortcuts.h"
#include "internal/plat/testing/env_guard.h"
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
  // The newline in front ties the key to the start of a line, so "Name" is not found inside a
  // longer key. The first key has one too, from the header line above it.
  size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return "<absent>";
  // Steps over the newline, the key and the "=": for "Path" that is 4 + 2 characters.
  at += key.size() + 2;
  // On a last line without a newline, find gives npos and substr stops at the end of the text.
  std::string raw = text.substr(at, text.find('\n', at) - at), out;
  for (size_t i = 0; i < raw.size(); ++i) {
    // A backslash that ends the value has nothing to escape and is kept as it is.
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out += raw[i];
      continue;
    }
    // Takes the escaped character along with its backslash, so that the second of two backslashes
    // does not begin a new escape: two backslashes and an "n" give one backslash and an "n", not a
    // newline.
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
  // Whether an argument has begun is kept apart from its text, because an argument may be empty:
  // the text alone could not tell "" from no argument.
  bool inArg = false, quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (quoted) {
      // Tested before the closing quote, so that an escaped quote stays in the argument instead of
      // ending the group.
      if (c == '\\' && i + 1 < exec.size()) cur += exec[++i];
      else if (c == '"') quoted = false;
      else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') cur += exec[i++];
      else cur += c;
      continue;
    }
    if (c == ' ') {
      // Several blanks in a row end one argument and add no empty ones.
      if (inArg) out.push_back(cur), cur.clear(), inArg = false;
      continue;
    }
    // Set for a quote as well, before a character is collected: a pair of quotes with nothing
    // between them then counts as an argument.
    inArg = true;
    // The branch for "%%" adds the first sign and steps past the second, so "100%%" comes back as
    // "100%".
    if (c == '"') quoted = true;
    else if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') cur += exec[i++];
    else cur += c;
  }
  // The last argument has no blank after it to end it.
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
    // The awkward text stands on both sides of a plain argument, so a quote left open or a split
    // in the wrong place also spoils its neighbours. The same text serves as the working folder,
    // which is escaped but not quoted.
    DesktopEntry e{"Brightledge EPOS", "Open Brightledge EPOS", {a, "open", a}, a};
    std::string text = DesktopEntryText(e);
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_EQ(value(text, "Type"), "Application");
    EXPECT_EQ(value(text, "Name"), "Brightledge EPOS");
    EXPECT_EQ(value(text, "Comment"), "Open Brightledge EPOS");
    EXPECT_EQ(value(text, "Terminal"), "false");
    // An empty folder leaves the key out altogether, which is also why the line count below is one
    // lower for it.
    EXPECT_EQ(value(text, "Path"), a.empty() ? "<absent>" : a) << Quote(a);
    // Undone in the reverse order of writing: value() removes the string escapes of the file, then
    // execArgs() the quoting of the arguments.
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
  // ExecArg is the quoting step alone, without the escapes of the file. A percent sign is doubled
  // with or without quotes and does not call for them by itself.
  for (const auto& c : cases) EXPECT_EQ(ExecArg(c.arg), c.want) << c.arg;
  // In the file a backslash of a quoted argument is written four times.
  DesktopEntry e{"n", "", {"a\\b"}, ""};
  // Quoting turns the one backslash into two and the escaping of the file's strings doubles those
  // again. The literal here needs eight to spell four.
  EXPECT_NE(DesktopEntryText(e).find("Exec=\"a\\\\\\\\b\"\n"), std::string::npos) << DesktopEntryText(e);
  EXPECT_EQ(DesktopEntryText(e).find("Comment="), std::string::npos);
  EXPECT_EQ(DesktopEntryText(e).find("Path="), std::string::npos);
}

// The folders of one set-up, with a helper for each that turns a full file name, extension
// included, into its path.
struct Folders {
  explicit Folders(const ScratchDir& d) : dirs{d / "Desktop", d / "autostart", d / "apps/brightledge-epos"} {}
  ShortcutFolders dirs;
  std::string desktop(const std::string& n) const { return Join(dirs.desktop, n); }
  std::string startup(const std::string& n) const { return Join(dirs.startup, n); }
  std::string programs(const std::string& n) const { return Join(dirs.menu, n); }
};

TEST(DesktopEntries, SetUpForARootWithBlanks) {
  ScratchDir d;
  Folders f(d);
  // The blank in the root has to survive in the command of all four entries, since the launcher's
  // path and both data paths are built from it.
  const std::string root = d / "Till root/EPOS";
  WriteFile(f.desktop("Brightledge till.desktop"), "older till");
  WriteFile(f.startup("Brightledge print bridge.desktop"), "older bridge");
  WriteFile(f.desktop("My own.desktop"), "mine");
  for (int run = 0; run < 2; ++run) {  // twice: the same four entries, overwritten in place
    ASSERT_TRUE(SetupShortcutsIn(f.dirs, SystemShortcuts(f.dirs, Layout{root})));
    // The whole listing is compared: the older till's entry must be gone and the person's own
    // still there.
    EXPECT_EQ(ListDir(f.dirs.desktop).value(), (std::vector<std::string>{"Brightledge EPOS.desktop", "My own.desktop"}));
    EXPECT_EQ(ListDir(f.dirs.startup).value(), std::vector<std::string>{"Brightledge EPOS.desktop"});
    EXPECT_EQ(ListDir(f.dirs.menu).value(),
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
  // The fields are read back through value() and execArgs(), so the table above holds plain paths
  // without quotes or escapes.
  for (const auto& w : wants) {
    std::string text = ReadFile(w.file);
    EXPECT_EQ(value(text, "Name"), w.name) << w.file;
    EXPECT_EQ(value(text, "Comment"), w.comment) << w.file;
    EXPECT_EQ(execArgs(value(text, "Exec")), w.exec) << w.file;
    EXPECT_EQ(value(text, "Path"), w.path) << w.file;
    struct stat st;
    // An assertion, because st holds nothing usable when stat fails.
    ASSERT_EQ(::stat(w.file.c_str(), &st), 0);
    // The mask drops the file type and keeps the permissions. The menu entries are held to the
    // same bits as the one on the desktop.
    EXPECT_EQ(st.st_mode & 0777, 0755u) << w.file;
  }
}

TEST(DesktopEntries, RelativeRootIsMadeAbsolute) {
  ScratchDir d;
  Folders f(d);
  ASSERT_TRUE(SetupShortcutsIn(f.dirs, SystemShortcuts(f.dirs, Layout{"rel/root"})));
  auto args = execArgs(value(ReadFile(f.desktop("Brightledge EPOS.desktop")), "Exec"));
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0][0], '/');
  // What comes before "rel" depends on where the test runs, so only the end is checked: from
  // .../rel/root/bin/brightledge-epos two steps up leave .../rel/root.
  EXPECT_EQ(Base(Dir(Dir(args[0]))), "root");
}

TEST(PosixShortcuts, UseTheFoldersOfTheScratchHome) {
  ScratchDir d;
  auto env = testing::ScratchHome(d / "home");
  Posix p;
  // Taken before any set-up and so without entries of ours, which is why the restore below has to
  // remove all that set-up makes.
  ASSERT_TRUE(p.BackupShortcuts(d / "backup"));
  // The browser's path is ignored by this system's set-up; any text would do.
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

  // Declared after env and therefore destroyed before it, so the two changes to the environment
  // end in the reverse order of their beginning.
  testing::EnvGuard noHome({{"HOME", std::nullopt}});
  // Without a home the folders come out blank, and set-up must report that instead of writing
  // somewhere else.
  auto r = p.SetupShortcuts(Layout{d / "root"}, "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "could not find the Desktop or Start-up folder");
}

}  // namespace
}  // namespace bl
