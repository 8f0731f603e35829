// Windows-only behaviour of the process layer, and the Windows side of the test helpers.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "internal/base/utf16.h"
#include "internal/procs/envblock.h"
#include "internal/procs/lock.h"
#include "internal/procs/testing/helpers.h"

namespace bl::testing {

void SetEnv(const std::string& name, const std::string& value) {
  SetEnvironmentVariableW(Widen(name).c_str(), Widen(value).c_str());
}

std::string GetEnv(const std::string& name) {
  std::wstring w = Widen(name);
  DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
  if (n == 0) return "";
  std::wstring v(n, L'\0');
  n = GetEnvironmentVariableW(w.c_str(), v.data(), n);
  v.resize(n);
  return Narrow(v);
}

std::function<void()> HoldInheritableLock(const std::string& root) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE h = CreateMutexW(&sa, FALSE, Widen(LockName(root)).c_str());
  EXPECT_NE(h, nullptr);
  return [h] { CloseHandle(h); };
}

int KilledCode() { return 1; }

char PathListSep() { return ';'; }

namespace {

// Windows keeps a block sorted by name without regard to case; the child's own view of
// it cannot show this under Wine, which adds variables of its own at the end.
TEST(SpawnWindows, EnvironmentBlockIsSortedWithEachNameOnce) {
  const std::vector<std::wstring> inherited = {L"=C:=C:\\Till", L"Path=C:\\Windows", L"CLOUD_SDK=1",
                                               L"BL_TEST_VAR=inherited", L"CLOUDSDK=2", L"windir=C:\\Windows"};
  std::wstring block = EnvironmentBlock(inherited, {{"zz_last", "1"},
                                                    {"bl_test_var", "first"},
                                                    {"PATH", "C:\\bin"},
                                                    {"Bl_Test_Var", "second"},
                                                    {"EMPTY", ""}});
  const wchar_t want[] =
      L"=C:=C:\\Till\0Bl_Test_Var=second\0CLOUDSDK=2\0CLOUD_SDK=1\0EMPTY=\0PATH=C:\\bin\0"
      L"windir=C:\\Windows\0zz_last=1\0";  // and the literal's own terminator
  EXPECT_EQ(block, std::wstring(want, sizeof want / sizeof want[0]));
  EXPECT_EQ(EnvironmentBlock({}, {}), std::wstring(L"\0\0", 2));
}

// The child is a console program: without CREATE_NO_WINDOW it would get a console window.
TEST(SpawnWindows, ChildrenGetNoConsoleWindow) {
  EXPECT_EQ(static_cast<uint32_t>(ChildAttr()), 0x08000000u);
  EXPECT_EQ(static_cast<uint32_t>(Detached()), 0x08000208u);
  for (Creation c : {ChildAttr(), Detached()}) {
    auto o = ChildOptions({"console"});
    o.creation = c;
    EXPECT_EQ(RunWith(o).out, "no\n") << static_cast<uint32_t>(c);
  }
}

}  // namespace
}  // namespace bl::testing
