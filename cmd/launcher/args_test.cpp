// The launcher's command and install root, as worked out from its arguments.
#include <gtest/gtest.h>

#include "cmd/launcher/args.h"
#include "internal/base/path.h"

namespace bl::launcher {
namespace {

// The arguments as a failure message shows them, each one bracketed.
std::string bracketed(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += "[" + a + "]";
  return out;
}

// The root is an optional, so the cases tell a missing root (nullopt) from one given as an empty
// string, and a given value must come back character for character.
TEST(Args, CommandAndRoot) {
  struct Case {
    std::vector<std::string> args;
    std::string command;
    std::optional<std::string> root;
  };
  // With just "open" and "--root" the search stops before index 1, since nothing follows it. In
  // "open --root --root" index 1 matches and index 2 is its value, though it looks like the
  // option. With "--root" in first place it becomes the command, and the search from index 1 finds
  // no root.
  const Case cases[] = {
      {{}, "open", std::nullopt},
      {{"open"}, "open", std::nullopt},
      {{"open", "--root", "D:\\Till"}, "open", "D:\\Till"},
      {{"open", "--root"}, "open", std::nullopt},
      {{"open", "--root=D:\\Till"}, "open", std::nullopt},
      {{"open", "--root", "D:\\A", "--root", "D:\\B"}, "open", "D:\\A"},
      {{"open", "x", "--root", "D:\\Till", "y"}, "open", "D:\\Till"},
      {{"open", "--root", "--root"}, "open", "--root"},
      {{"open", "--root", ""}, "open", ""},
      {{"open", "--root", "D:\\Till\\"}, "open", "D:\\Till\\"},  // as it stands, not cleaned
      {{"--root", "D:\\Till", "open"}, "--root", std::nullopt},
      {{"version", "--root", "D:\\Till"}, "version", "D:\\Till"},
      {{"Open"}, "Open", std::nullopt},
      {{"supervise", "--ROOT", "D:\\Till"}, "supervise", std::nullopt},
  };
  for (const auto& c : cases) {
    Invocation inv = ParseArgs(c.args);
    const std::string shown = bracketed(c.args);
    EXPECT_EQ(inv.command, c.command) << shown;
    EXPECT_EQ(inv.root, c.root) << shown;
  }
}

// Flags and root are checked together because they share one argument list: the value after
// "--root" must not set a flag, and flags must be found on either side of the pair.
TEST(Args, UninstallFlags) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> root;
    bool silent, removeData;
  };
  // In "uninstall --root --silent" the root's value sits at index 2, which the flag pass skips, so
  // silent stays false.
  const Case cases[] = {
      {{"uninstall"}, std::nullopt, false, false},
      {{"uninstall", "--silent"}, std::nullopt, true, false},
      {{"uninstall", "--root", "D:\\Till", "--silent", "--remove-data"}, "D:\\Till", true, true},
      {{"uninstall", "--remove-data", "--root", "D:\\Till"}, "D:\\Till", false, true},
      {{"uninstall", "--root", "--silent"}, "--silent", false, false},  // the root's value is no flag
      {{"uninstall", "--Silent", "-silent", "/S", "--silent=true"}, std::nullopt, false, false},
      {{"--silent", "uninstall"}, std::nullopt, false, false},  // the command comes first
  };
  for (const auto& c : cases) {
    Invocation inv = ParseArgs(c.args);
    const std::string shown = bracketed(c.args);
    EXPECT_EQ(inv.root, c.root) << shown;
    EXPECT_EQ(inv.silent, c.silent) << shown;
    EXPECT_EQ(inv.removeData, c.removeData) << shown;
  }
}

// Dir is applied twice: the first drops the program's name, the second the folder holding it,
// leaving "Till".
TEST(Args, DefaultRootIsTwoLevelsAboveTheProgram) {
  std::string exe = Join("Till", "bin", "brightledge-epos.exe");
  EXPECT_EQ(DefaultRootFor(exe), "Till");
  EXPECT_EQ(DefaultRootFor(Join("Till", "programs", "brightledge-epos.exe")), "Till")
      << "whatever the folder holding it is called";
  EXPECT_EQ(DefaultRootFor(""), "") << "an unknown program path gives paths relative to the working folder";
}

}  // namespace
}  // namespace bl::launcher
