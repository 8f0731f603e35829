// Helpers of the lock and process tests: the child program, running it, waiting for a
// condition with a generous deadline (the tests must hold on a loaded two-core machine), and
// the few things the tests do differently per system.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "internal/base/path.h"
#include "internal/procs/lock.h"
#include "internal/procs/subprocess.h"
#include "tests/support/scratch.h"

namespace bl::testing {

// How long a test waits for something another process does before it gives up. Generous on
// purpose: reaching it means the behaviour is broken, not slow.
inline constexpr std::chrono::seconds kPatience{60};

// The child program's full path (built beside the test program).
inline std::string ChildPath() { return Join(Dir(SelfPath()), BL_TESTCHILD_FILE); }

// Polls `cond` every 10 ms until it is true or kPatience has passed; gives its last value.
inline bool Eventually(const std::function<bool()>& cond) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline SpawnOptions ChildOptions(std::vector<std::string> args) {
  SpawnOptions o;
  o.program = ChildPath();
  o.args = std::move(args);
  return o;
}

struct Finished {
  int code = -1;
  std::string out;
};
// Runs a program (RunWith) or the child program (RunChild) with captured output to its end.
inline Finished RunWith(SpawnOptions o) {
  o.captureOutput = true;
  auto p = Process::Spawn(o);
  if (!p) {
    ADD_FAILURE() << "spawn: " << p.error().Text();
    return {};
  }
  auto code = (*p)->Wait();
  if (!code) {
    ADD_FAILURE() << "wait: " << code.error().Text();
    return {};
  }
  return {*code, (*p)->Output()};
}
inline Finished RunChild(std::vector<std::string> args) { return RunWith(ChildOptions(std::move(args))); }

// A child that runs until it is ended, returned once it is seen running: it holds the lock of
// a scratch root. Tests end children only after their start-up, because under Wine a child
// ended while it attaches to its console can leave the console host behind, and that host
// keeps the test program's output open (ctest then waits for it forever).
struct Idle {
  std::unique_ptr<ScratchDir> dir = std::make_unique<ScratchDir>();
  std::unique_ptr<Process> p;
};
inline Idle StartIdle(Creation c = ChildAttr(), const File* output = nullptr) {
  Idle idle;
  auto o = ChildOptions({"hold", idle.dir->path(), "600000"});
  o.creation = c;
  o.output = output;
  auto p = Process::Spawn(o);
  if (!p) {
    ADD_FAILURE() << "spawn: " << p.error().Text();
    return idle;
  }
  idle.p = std::move(*p);
  if (!Eventually([&] { return IsLocked(idle.dir->path()); })) ADD_FAILURE() << "the idle child never started";
  return idle;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> v;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    v.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return v;
}

// Per system (process_test_windows.cpp, process_test_posix.cpp):
// Sets a variable of this test program's own environment (empty value: removes it).
void SetEnv(const std::string& name, const std::string& value);
std::string GetEnv(const std::string& name);
// Takes the root's lock through a handle that children could inherit if the process layer
// let them; gives the release.
std::function<void()> HoldInheritableLock(const std::string& root);
// The exit code of a child ended by Kill or Terminate.
int KilledCode();
// The separator of the folders in PATH.
char PathListSep();

}  // namespace bl::testing
