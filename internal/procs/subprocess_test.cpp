/*
 * Starts real child programs and checks what reaches them and what comes back: arguments,
 * environment, working folder, streams, exit codes and lifetime. The first argument given to the
 * test child picks what it does. A test either runs the child to its end through RunChild or
 * RunWith, or keeps the Process from Spawn and drives it itself: write, close the input, wait,
 * then read the output. Where a child must outlive its Process or its starter, the lock on a
 * scratch folder is the sign of life, polled with Eventually. SetEnv changes this whole process,
 * so later children inherit what a test leaves set.
 */
#include "internal/procs/subprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "internal/base/path.h"
#include "internal/procs/cmdline.h"
#include "internal/procs/lock.h"
#include "internal/procs/testing/helpers.h"
#include "tests/support/scratch.h"
#include "tests/support/std_path.h"

namespace bl {
namespace {

using testing::ChildOptions;
using testing::Eventually;
using testing::Lines;
using testing::RunChild;
using testing::RunWith;
using testing::ScratchDir;

// Decided at run time from the path separator, so the expectations for both systems are compiled
// everywhere and one is picked.
bool windows() { return PathSep() == '\\'; }

// Arguments that a naive command line would split, merge or strip.
const std::vector<std::string> kHardArgs = {
    "plain",
    "with blank",
    "",
    "two  blanks and\ta tab",
    "quote\"inside",
    "\"quoted\"",
    "trailing\\",
    "trailing blank\\ ",
    "folder with blank\\",
    "C:\\Program Files\\Till\\",
    "back\\\\\"slashes before a quote",
    "\\\\server\\share\\",
    "line\nbreak",
    "caf\xc3\xa9 \xe2\x82\xac",  // UTF-8: café €
    "-NoProfile",
};

// The child's lines are compared with the quoted form of each argument. That makes an empty
// argument visible and keeps the one holding a line break on a single line, so one line stands for
// one argument.
TEST(Spawn, ArgumentsArriveExactly) {
  std::vector<std::string> args = {"args"};
  args.insert(args.end(), kHardArgs.begin(), kHardArgs.end());
  auto r = RunChild(args);
  ASSERT_EQ(r.code, 0);
  std::vector<std::string> want;
  for (const auto& a : kHardArgs) want.push_back(Quote(a));
  EXPECT_EQ(Lines(r.out), want);

  EXPECT_EQ(RunChild({"args"}).out, "") << "no arguments must give none";
}

// The quoting itself, against the examples of the runtime's parsing rules.
TEST(WindowsCommandLine, QuotesByTheRuntimeRules) {
  struct Case {
    std::string arg, quoted;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"a\tb", "\"a\tb\""},
      {"a\"b", "\"a\\\"b\""},
      {"a\\b", "a\\b"},                 // backslashes alone are literal
      {"a\\\\b c", "\"a\\\\b c\""},     // ...also inside quotes
      {"a\\", "a\\"},                   // no quotes needed, so no doubling
      {"a b\\", "\"a b\\\\\""},         // doubled before the closing quote
      {"a\\\"b", "\"a\\\\\\\"b\""},     // 2n+1 before a literal quote
      {"\\\\server\\share\\", "\\\\server\\share\\"},
  };
  // Only strings are compared and no child starts, so the Windows rules are checked on every
  // platform.
  for (const auto& c : cases) EXPECT_EQ(QuoteWindowsArg(c.arg), c.quoted) << c.arg;
  // The program is quoted by the same rule as the arguments, and an empty argument still takes its
  // place as a pair of quotes.
  EXPECT_EQ(WindowsCommandLine("C:\\Program Files\\x.exe", {"a b", ""}), "\"C:\\Program Files\\x.exe\" \"a b\" \"\"");
  // The start command of cmd.exe takes its first quoted argument as the window title. If the empty
  // one were dropped, a quoted path after it would be taken for the title.
  EXPECT_EQ(WindowsCommandLine("cmd.exe", {"/c", "start", "", "/min", "C:\\Till\\start.bat"}),
            "cmd.exe /c start \"\" /min C:\\Till\\start.bat");
}

// An added variable replaces the inherited one; on Windows whatever the letter case, since
// names there are one variable in any case.
TEST(Spawn, EnvironmentAdditionsReplaceInheritedNames) {
  testing::SetEnv("BL_TEST_VAR", "inherited");
  testing::SetEnv("BL_TEST_KEEP", "kept");
  // One list of additions with the lines the child should print on each system; the variable
  // common to all cases is added to the list further down.
  struct Case {
    std::vector<std::pair<std::string, std::string>> add;
    std::vector<std::string> windowsSees, posixSees;
  };
  // With BL_TEST_VAR=first and then bl_Test_Var=second, Windows keeps one variable with the later
  // value and the later spelling, while POSIX keeps two. The same name given twice in the same
  // case leaves the last value on both.
  const Case cases[] = {
      {{}, {"BL_TEST_VAR=inherited"}, {"BL_TEST_VAR=inherited"}},
      {{{"BL_TEST_VAR", "added"}}, {"BL_TEST_VAR=added"}, {"BL_TEST_VAR=added"}},
      {{{"bl_test_var", "added"}}, {"bl_test_var=added"}, {"BL_TEST_VAR=inherited", "bl_test_var=added"}},
      {{{"BL_TEST_VAR", "first"}, {"bl_Test_Var", "second"}},
       {"bl_Test_Var=second"},
       {"BL_TEST_VAR=first", "bl_Test_Var=second"}},
      {{{"BL_TEST_VAR", "first"}, {"BL_TEST_VAR", "second"}}, {"BL_TEST_VAR=second"}, {"BL_TEST_VAR=second"}},
      {{{"BL_TEST_NEW", "x y=z"}}, {"BL_TEST_NEW=x y=z", "BL_TEST_VAR=inherited"},
       {"BL_TEST_NEW=x y=z", "BL_TEST_VAR=inherited"}},
  };
  for (const auto& c : cases) {
    // The child matches these names without regard to case: on POSIX it is expected to print
    // bl_test_var=added although only BL_TEST_VAR is asked for.
    auto o = ChildOptions({"env", "BL_TEST_VAR", "BL_TEST_KEEP", "BL_TEST_NEW"});
    o.env = c.add;
    auto r = RunWith(o);
    ASSERT_EQ(r.code, 0);
    auto got = Lines(r.out);
    // The order of variables in an environment is no part of the promise, so both lists are sorted
    // before they are compared.
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = windows() ? c.windowsSees : c.posixSees;
    want.push_back("BL_TEST_KEEP=kept");  // everything else is still inherited
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << (c.add.empty() ? "no additions" : c.add.front().first);
  }
}

TEST(Spawn, BadOptionsAreRefusedBeforeAnythingStarts) {
  ScratchDir d;
  auto file = File::OpenAppend(d / "out.log");
  ASSERT_TRUE(file);
  struct Case {
    const char* what;
    SpawnOptions o;
  };
  // Apart from the first, each case is a runnable command with one thing wrong, so a refusal can
  // only come from that one thing.
  std::vector<Case> cases;
  cases.push_back({"empty program", SpawnOptions{}});
  auto both = ChildOptions({"exit", "0"});
  both.captureOutput = true;
  // The options hold a plain pointer, so the file must stay open as long as they are in use.
  both.output = &*file;
  cases.push_back({"file and capture", both});
  auto fileAndFunction = ChildOptions({"exit", "0"});
  fileAndFunction.output = &*file;
  fileAndFunction.onOutput = [](std::string_view) {};
  cases.push_back({"file and output function", fileAndFunction});
  auto captureAndFunction = ChildOptions({"exit", "0"});
  captureAndFunction.captureOutput = true;
  captureAndFunction.onOutput = [](std::string_view) {};
  cases.push_back({"capture and output function", captureAndFunction});
  // The length is given because a string built from the bare literal would stop at the NUL and
  // hold just "a", which is a valid argument.
  auto nul = ChildOptions({std::string("a\0b", 3)});
  cases.push_back({"NUL in an argument", nul});
  auto badName = ChildOptions({"exit", "0"});
  // In an environment entry the first = ends the name, so this one would reach the child as A with
  // the value "B=c".
  badName.env = {{"A=B", "c"}};
  cases.push_back({"= in a variable name", badName});
  for (const auto& c : cases) EXPECT_FALSE(Process::Spawn(c.o)) << c.what;
  EXPECT_EQ(Process::Spawn(SpawnOptions{}).error().Text(), "exec: no command");
}

TEST(Spawn, RunsInTheGivenWorkingFolder) {
  ScratchDir d;
  auto o = ChildOptions({"cwd"});
  o.dir = d.path();
  auto r = RunWith(o);
  ASSERT_EQ(r.code, 0);
  auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u);
  std::error_code ec;
  // Compares the folders themselves and not their spelling, since a scratch folder may be reached
  // through a link or a short name and the child may report another path for it.
  EXPECT_TRUE(std::filesystem::equivalent(ToPath(lines[0]), ToPath(d.path()), ec)) << lines[0];

  // The program is still the one that just ran, so the failure comes from the folder alone.
  o.dir = d / "missing";
  EXPECT_FALSE(Process::Spawn(o));
}

TEST(Spawn, BareNamesAreFoundOnThePath) {
  std::string oldPath = testing::GetEnv("PATH");
  // The child's folder goes in front and the old folders stay behind it.
  testing::SetEnv("PATH", Dir(testing::ChildPath()) + testing::PathListSep() + oldPath);
  SpawnOptions o;
  o.program = BL_TESTCHILD_NAME;  // on Windows without ".exe": the lookup adds it
  o.args = {"exit", "5"};
  auto r = RunWith(o);
  o.program = "bl-no-such-program";
  auto missing = Process::Spawn(o);
  // Put back before the first assertion: a failed ASSERT leaves the test at once, and later tests
  // would then run with the changed PATH.
  testing::SetEnv("PATH", oldPath);

  EXPECT_EQ(r.code, 5);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), std::string("exec: \"bl-no-such-program\": executable file not found in ") +
                                        (windows() ? "%PATH%" : "$PATH"));
}

TEST(Spawn, AMissingProgramIsAnError) {
  ScratchDir d;
  SpawnOptions o;
  // A path with a folder in it is not looked up on PATH, so the error comes from starting the file
  // and must name it.
  o.program = d / "missing-program";
  auto missing = Process::Spawn(o);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().Text().find(o.program), std::string::npos) << missing.error().Text();
  EXPECT_TRUE(missing.error().NotFound()) << missing.error().Text();
}

TEST(Spawn, AnAppendedFileGetsBothStreamsAfterWhatWasThere) {
  ScratchDir d;
  const std::string log = d / "bridge.log";
  testing::WriteFile(log, "before\n");
  auto f = File::OpenAppend(log);
  ASSERT_TRUE(f) << f.error().Text();
  ASSERT_TRUE(f->WriteAll("parent\n"));
  auto o = ChildOptions({"write", "to stdout", "to stderr"});
  o.output = &*f;
  auto p = Process::Spawn(o);
  ASSERT_TRUE(p) << p.error().Text();
  // The wait fixes the order: without it the next line from the parent could land before the
  // child's.
  ASSERT_EQ((*p)->Wait().value_or(-1), 0);
  // The parent's handle has not moved while the child wrote, so this line lands last only because
  // each write goes to the current end of the file.
  ASSERT_TRUE(f->WriteAll("parent again\n"));
  EXPECT_EQ(testing::ReadFile(log), "before\nparent\nto stdout\nto stderr\nparent again\n");

  auto bad = File::OpenAppend(d / "no-such-folder/x.log");
  ASSERT_FALSE(bad);
  // rfind with position 0 tests for a prefix; the system's own message follows it and differs
  // between platforms.
  EXPECT_EQ(bad.error().Text().rfind("open(" + (d / "no-such-folder/x.log") + "): ", 0), 0u) << bad.error().Text();
  EXPECT_TRUE(bad.error().NotFound());
}

TEST(Spawn, WithoutOutputTheChildWritesNowhere) {
  // Enough output to fill a pipe that nobody reads, so a child wrongly given one would block and
  // Wait would not return.
  auto p = Process::Spawn(ChildOptions({"bulk", "1000000"}));
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)->Wait().value_or(-1), 0);
  EXPECT_EQ((*p)->Output(), "");
}

TEST(Spawn, CapturesBothStreamsOfAnySize) {
  EXPECT_EQ(RunChild({"write", "out", "err"}).out, "out\nerr\n");
  // The output must be drained while the child runs: a full pipe would stop the child, and waiting
  // for its end first would never finish.
  auto big = RunChild({"bulk", "3000000"});  // far beyond any pipe buffer
  EXPECT_EQ(big.code, 0);
  EXPECT_EQ(big.out.size(), 3000000u);
  EXPECT_EQ(big.out.find_first_not_of('x'), std::string::npos);
}

// Output handed on as it comes (the supervisor's relay of the bridge's output into its log):
// every byte of both streams, in order, then one empty piece, all before Wait returns; with or
// without ending with the starter (two ways of starting on Linux).
TEST(Spawn, HandsBothStreamsToTheOutputFunction) {
  for (bool ending : {false, true}) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"write", "out", "err"},
                                                 std::vector<std::string>{"bulk", "3000000"}}) {
      // On Windows the output function runs on a reader thread that Wait joins, so these locals
      // need no lock as long as they are read only after Wait has returned.
      std::string got;
      int ends = 0;
      bool afterEnd = false;
      auto o = ChildOptions(args);
      o.endWithStarter = ending;
      o.onOutput = [&](std::string_view piece) {
        // Tested before the count goes up, so the closing empty piece does not count as late, but
        // anything after it does, a second empty piece included.
        if (ends) afterEnd = true;
        if (piece.empty()) ++ends;
        got.append(piece);
      };
      auto p = Process::Spawn(o);
      ASSERT_TRUE(p) << p.error().Text();
      EXPECT_EQ((*p)->Wait().value_or(-1), 0);
      EXPECT_EQ(ends, 1) << args[0];
      EXPECT_FALSE(afterEnd) << args[0];
      EXPECT_EQ((*p)->Output(), "") << "nothing kept besides";
      if (args[0] == "write")
        EXPECT_EQ(got, "out\nerr\n");
      else
        EXPECT_EQ(got, std::string(3000000, 'x'));
    }
  }
}

TEST(Spawn, InputPipeFeedsTheChild) {
  auto o = ChildOptions({"cat"});
  o.pipeInput = true;
  o.captureOutput = true;
  auto p = Process::Spawn(o);
  ASSERT_TRUE(p) << p.error().Text();
  ASSERT_TRUE((*p)->WriteInput("first line\n"));
  ASSERT_TRUE((*p)->WriteInput("second line\n"));
  (*p)->CloseInput();
  // The child copies until its input ends, so without the close before this the wait would hang.
  EXPECT_EQ((*p)->Wait().value_or(-1), 0);
  EXPECT_EQ((*p)->Output(), "first line\nsecond line\n");
  // Writing after the close must be an error and must not reach a handle that is no longer ours.
  EXPECT_FALSE((*p)->WriteInput("after close\n"));

  // A child that never reads and has ended: the write fails, the program lives on.
  auto q = ChildOptions({"exit", "0"});
  q.pipeInput = true;
  auto gone = Process::Spawn(q);
  ASSERT_TRUE(gone);
  // Once the child has ended, no reader is left on the pipe. On POSIX such a write also raises
  // SIGPIPE, which ends a program that does not deal with it.
  ASSERT_TRUE((*gone)->Wait());
  EXPECT_FALSE((*gone)->WriteInput(std::string(1 << 20, 'x')));
}

TEST(Process, ExitCodesAndTheirText) {
  // 255 is the largest code a POSIX parent can see, since only the low eight bits of the status
  // are kept.
  for (int code : {0, 1, 3, 42, 255}) {
    EXPECT_EQ(RunChild({"exit", std::to_string(code)}).code, code);
  }
  EXPECT_EQ(ExitText(0), "<nil>");
  EXPECT_EQ(ExitText(1), "exit status 1");
  EXPECT_EQ(ExitText(255), "exit status 255");
}

TEST(Process, WaitForTerminateAndWaitAgain) {
  auto idle = testing::StartIdle();
  ASSERT_TRUE(idle.p);
  Process& p = *idle.p;
  // No value means the child still runs; a limit of 0 only looks and does not wait.
  EXPECT_FALSE(p.WaitFor(std::chrono::milliseconds(20)));
  EXPECT_FALSE(p.WaitFor(std::chrono::milliseconds(0)));
  ASSERT_TRUE(p.Terminate());
  auto code = p.Wait();
  ASSERT_TRUE(code) << code.error().Text();
  // The code depends on the system: 1 on Windows, where Terminate passes it to TerminateProcess,
  // and 128 + 9 = 137 on POSIX for SIGKILL.
  EXPECT_EQ(*code, testing::KilledCode());
  // The result stays available after the first wait, so a second Wait or a WaitFor gives the same
  // code.
  EXPECT_EQ(p.Wait().value_or(-1), *code);
  EXPECT_EQ(p.WaitFor(std::chrono::milliseconds(0)), *code);
  EXPECT_FALSE(p.Terminate()) << "an ended child cannot be terminated";
}

TEST(Process, TerminateWhileAnotherThreadWaits) {
  auto idle = testing::StartIdle();
  ASSERT_TRUE(idle.p);
  // Starts as a failure, so a watcher that stores nothing fails the assertion below. It is read
  // only after the join, which also makes the access free of a race.
  Result<int> seen = Fail("not yet");
  std::thread watcher([&] { seen = idle.p->Wait(); });
  // May come before or after the watcher has entered Wait; both orders must give the same code.
  ASSERT_TRUE(idle.p->Terminate());
  watcher.join();
  ASSERT_TRUE(seen) << seen.error().Text();
  EXPECT_EQ(*seen, testing::KilledCode());
}

TEST(Process, NumbersAndOwnPath) {
  auto o = ChildOptions({"pid"});
  o.captureOutput = true;
  auto p = Process::Spawn(o);
  ASSERT_TRUE(p);
  ASSERT_TRUE((*p)->Wait());
  EXPECT_GT((*p)->Pid(), 0);
  EXPECT_EQ((*p)->Output(), std::to_string((*p)->Pid()) + "\n") << "the child's SelfPid is its Pid";
  EXPECT_GT(SelfPid(), 0);
  EXPECT_NE(SelfPid(), (*p)->Pid());

  std::string self = SelfPath();
  EXPECT_TRUE(testing::FileExists(self)) << self;
  // Only the beginning is compared, because the name ends in .exe on Windows.
  EXPECT_EQ(Base(self).rfind("bl_procs_test", 0), 0u) << self;
}

// A handle that could be inherited (one the layer did not create) still stays with us.
TEST(Process, ChildrenInheritOnlyTheirStreams) {
  for (Creation c : {ChildAttr(), Detached()}) {
    ScratchDir d;
    // The lock lasts as long as any copy of its handle is open, here or in a child, which is what
    // makes an inherited copy visible.
    auto release = testing::HoldInheritableLock(d.path());
    ASSERT_TRUE(IsLocked(d.path()));
    auto log = File::OpenAppend(d / "out.log");
    ASSERT_TRUE(log);
    auto child = testing::StartIdle(c, &*log);
    ASSERT_TRUE(child.p);
    // Closes our handle while the child still runs. If the folder is locked after this, the child
    // holds a copy.
    release();
    EXPECT_FALSE(IsLocked(d.path())) << "the child inherited a handle (creation " << static_cast<uint32_t>(c) << ")";
    ASSERT_TRUE(child.p->Terminate());
    EXPECT_TRUE(child.p->Wait());
  }
}

TEST(Detached, OutlivesItsProcessObject) {
  ScratchDir d;
  auto o = ChildOptions({"hold", d.path(), "600000"});
  o.creation = Detached();
  auto p = Process::Spawn(o);
  ASSERT_TRUE(p) << p.error().Text();
  // Taken now, because the number is all that is left to end the child with once the Process is
  // gone.
  int pid = (*p)->Pid();
  // The child takes the lock some time after Spawn returns, so its start is polled for.
  ASSERT_TRUE(Eventually([&] { return IsLocked(d.path()); }));
  p->reset();
  EXPECT_TRUE(IsLocked(d.path())) << "dropping the Process ended the child";
  Kill(pid);
  EXPECT_TRUE(Eventually([&] { return !IsLocked(d.path()); }));
}

TEST(Detached, OutlivesTheProcessThatStartedIt) {
  ScratchDir d;
  auto r = RunChild({"spawn-detached", d.path(), "600000"});
  // Checked before the number is parsed, since stoi throws on text that is not a number.
  ASSERT_EQ(r.code, 0) << r.out;
  // The starter prints the number of the child it left behind and has already ended here, so that
  // child can only be ended by number.
  int grandchild = std::stoi(r.out);
  EXPECT_TRUE(Eventually([&] { return IsLocked(d.path()); })) << "the detached child did not run on";
  Kill(grandchild);
  EXPECT_TRUE(Eventually([&] { return !IsLocked(d.path()); }));
}

// A child started to end with its starter: the supervisor's print bridge, which must never
// outlive a supervisor that was killed and so keep the port from the next one.
TEST(EndWithStarter, TheChildEndsWhenItsStarterIsKilled) {
  ScratchDir d;
  auto o = ChildOptions({"spawn-ending", d.path()});
  // This test neither writes to the pipe nor closes it before the kill, so the starter cannot end
  // by itself first.
  o.pipeInput = true;  // the starter waits on it
  auto starter = Process::Spawn(o);
  ASSERT_TRUE(starter) << starter.error().Text();
  ASSERT_TRUE(Eventually([&] { return IsLocked(d.path()); })) << "the child runs";
  // A kill gives the starter no chance to clean up, so the child's end must come from the system.
  // On Windows that is the job, which closes with its last handle and ends what is in it.
  ASSERT_TRUE((*starter)->Terminate());
  EXPECT_TRUE((*starter)->Wait());
  EXPECT_TRUE(Eventually([&] { return !IsLocked(d.path()); })) << "the child outlived its starter";
}

// The print bridge runs programs of its own (the printer tools); Node.js puts its children in
// a job of its own, which must still work inside the starter's.
TEST(EndWithStarter, TheChildCanStartProgramsOfItsOwn) {
  const char* node = std::getenv("BL_TEST_NODE");
  // Without the variable the test fails and is not skipped, so a setup without Node.js is noticed.
  ASSERT_TRUE(node && *node) << "BL_TEST_NODE names the Node.js to run";
  SpawnOptions o;
  o.program = node;
  // The outer Node.js runs a second one and waits for it, then prints its exit status and its
  // output. "0 inner" therefore shows that the inner program started, ended well and had its
  // output collected.
  o.args = {"-e",
            "const r = require('child_process').spawnSync(process.execPath, ['-e', 'process.stdout.write(\"inner\")']);"
            "process.stdout.write(String(r.status) + ' ' + r.stdout);"};
  o.endWithStarter = true;
  auto r = RunWith(o);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "0 inner");
}

}  // namespace
}  // namespace bl
