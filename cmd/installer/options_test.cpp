/*
 * Checks the command-line parser and the usage listing without running an installation. Two tables
 * drive most of it: one pairs accepted command lines with the options they must give, the other
 * pairs refused ones with a part of the error message. The last test covers the help forms, how
 * they rank against other arguments, and the texts of the listing.
 */
#include "cmd/installer/options.h"

#include <gtest/gtest.h>

namespace bl::installer {
namespace {

using V = std::vector<std::string>;

TEST(InstallerOptions, AcceptsEveryForm) {
  // `want` names just the fields that differ from the defaults, so a row also proves that the
  // other options stay untouched. The designators must follow the order in which Options declares
  // its fields.
  struct Case {
    V args;
    Options want;
  } cases[] = {
      {{}, {}},
      {{"-silent"}, {.silent = true}},
      {{"--silent", "--yes", "-check"}, {.silent = true, .yes = true, .check = true}},
      {{"-silent=true", "-silent=false"}, {}},
      {{"--no-launch=1", "-allow-older"}, {.noLaunch = true, .allowOlder = true}},
      {{"-root", "D:\\Till A"}, {.root = "D:\\Till A"}},
      {{"--root=D:\\Till=1"}, {.root = "D:\\Till=1"}},
      {{"-port", "9000"}, {.port = 9000}},
      {{"-port=-1"}, {.port = -1}},
      {{"-port", "2147483647"}, {.port = 2147483647}},
      {{"-port=0"}, {}},
      // Parsing stops at the first non-option; what follows is ignored, even options.
      {{"-yes", "extra", "-quiet", "-port=x"}, {.yes = true}},
      {{"-yes", "--", "-silent"}, {.yes = true}},
      {{"-", "-silent"}, {}},
      // The Windows installer tools' silent switch, in either case, among the other forms.
      {{"/S"}, {.silent = true}},
      {{"/s", "-no-launch"}, {.silent = true, .noLaunch = true}},
      {{"-root", "C:\\Till", "/S", "-port=9000"}, {.silent = true, .root = "C:\\Till", .port = 9000}},
      // Any other slash form is an ordinary argument that ends the options.
      {{"/silent", "/S"}, {}},
      {{"/S=false"}, {}},
      {{"/Q", "-silent"}, {}},
      {{"-yes", "x", "/S"}, {.yes = true}},
  };
  for (const auto& c : cases) {
    auto r = ParseOptions(c.args);
    // A row that does not parse ends the test here, so the rows after it are not run.
    ASSERT_EQ(r.kind, ParseOutcome::Run) << r.message;
    // The fields are compared one by one, so a failure names the option concerned. A new option
    // needs its own line here.
    const Options& o = r.options;
    EXPECT_EQ(o.silent, c.want.silent);
    EXPECT_EQ(o.yes, c.want.yes);
    EXPECT_EQ(o.check, c.want.check);
    EXPECT_EQ(o.root, c.want.root);
    EXPECT_EQ(o.port, c.want.port);
    EXPECT_EQ(o.noLaunch, c.want.noLaunch);
    EXPECT_EQ(o.allowOlder, c.want.allowOlder);
  }
}

TEST(InstallerOptions, RefusesBadCommandLines) {
  // `want` is a fragment that must occur somewhere in the message. The rows "2147483648" and "1.5"
  // cover the two ways a number fails: out of range, and text left over after the digits.
  struct Case {
    V args;
    const char* want;
  } cases[] = {
      {{"-quiet"}, "flag provided but not defined: -quiet"},
      {{"-root"}, "flag needs an argument: -root"},
      {{"-port"}, "flag needs an argument: -port"},
      {{"-port", "80a"}, "invalid value \"80a\" for flag -port"},
      {{"-port=2147483648"}, "invalid value"},
      {{"-port=1.5"}, "invalid value"},
      {{"-port="}, "invalid value"},
      {{"-silent=yes"}, "invalid boolean value \"yes\" for -silent"},
      {{"---silent"}, "bad flag syntax"},
      {{"-=x"}, "bad flag syntax"},
  };
  for (const auto& c : cases) {
    auto r = ParseOptions(c.args);
    // The failure text prints the first argument, so a row needs at least one.
    ASSERT_EQ(r.kind, ParseOutcome::Error) << c.args[0];
    EXPECT_NE(r.message.find(c.want), std::string::npos) << r.message;
  }
}

TEST(InstallerOptions, HelpAndUsage) {
  for (const char* h : {"-h", "-help", "--help", "--h", "/?"}) EXPECT_EQ(ParseOptions({h}).kind, ParseOutcome::Help) << h;
  // "-quiet" is not a defined option and would be an error by itself; help wins because parsing
  // stops before reaching it.
  EXPECT_EQ(ParseOptions({"-silent", "-h", "-quiet"}).kind, ParseOutcome::Help);
  EXPECT_EQ(ParseOptions({"/S", "/?", "-quiet"}).kind, ParseOutcome::Help);
  // "x" ends the options, so the "/?" after it is never looked at.
  EXPECT_EQ(ParseOptions({"x", "/?"}).kind, ParseOutcome::Run);
  std::string u = Usage("Brightledge-EPOS-Setup");
  // "-port int" and "-root string" check the type word after the name; the other texts are the
  // help sentences.
  for (const char* text : {"no questions, no window", "do not ask for confirmation", "look and report; change nothing",
                           "install folder (advanced)", "local port (advanced; leave unset for a real till)",
                           "do not open the till at the end", "allow installing an older version over a newer one",
                           "-port int", "-root string"})
    EXPECT_NE(u.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace bl::installer
