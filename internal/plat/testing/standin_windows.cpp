// The stand-in program's helpers (standin_test.h).
#include <windows.h>
#undef CopyFile  // ours, from fsutil.h

#include <gtest/gtest.h>

#include <thread>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/plat/testing/standin.h"

namespace bl::testing {
namespace {

struct Find {
  DWORD pid;
  bool found = false;
};

// The Find of the caller arrives through p. Returning TRUE even after a match lets the enumeration
// run on; found is only ever set here, so later windows cannot clear it.
BOOL CALLBACK visible(HWND w, LPARAM p) {
  auto* f = reinterpret_cast<Find*>(p);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  if (owner == f->pid && IsWindowVisible(w)) f->found = true;
  return TRUE;
}

}  // namespace

bool WaitForWindow(int pid) {
  // 200 rounds with 50 ms of sleep make the 10 s limit.
  for (int i = 0; i < 200; i++) {
    Find f{static_cast<DWORD>(pid)};
    EnumWindows(visible, reinterpret_cast<LPARAM>(&f));
    if (f.found) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::unique_ptr<Process> StartStandIn(const std::string& dir, const std::string& name,
                                      const std::vector<std::string>& args) {
  std::string exe = Join(dir, name);
  if (!Exists(exe)) {
    auto copied = CopyFile(Join(Dir(SelfPath()), "bl_plat_standin.exe"), exe);
    EXPECT_TRUE(copied) << copied.error().Text();
  }
  SpawnOptions so;
  so.program = exe;
  so.args = args;
  auto p = Process::Spawn(so);
  EXPECT_TRUE(p) << p.error().Text();
  if (!p) return nullptr;
  // A missing window fails the test but still hands the process over, so that the caller can end
  // it.
  EXPECT_TRUE(WaitForWindow((*p)->Pid())) << name << " shows no window";
  return std::move(*p);
}

}  // namespace bl::testing
