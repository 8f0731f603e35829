// The file primitives' Windows side: path forms with drives, the read-only attribute,
// files held open by another program, reparse points.
#include <windows.h>
#undef CopyFile  // ours, from fsutil.h

#include <gtest/gtest.h>

#include <functional>

#include "internal/base/fsutil.h"
#include "internal/base/testing/folder_link.h"
#include "internal/base/utf16.h"
#include "tests/support/scratch.h"

namespace bl {

namespace {

bool isReparsePoint(const std::string& path) {
  DWORD a = GetFileAttributesW(Widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Under Wine a program can start a host program: `program` runs with `args` (host paths), and since Wine
// cannot wait for a host process, `done` is polled instead (up to 30 s).
std::string runOnHost(const std::wstring& program, const std::wstring& args, const std::function<bool()>& done) {
  std::wstring cmd = program + L" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                      &pi))
    return "cannot start a host program";
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  for (int i = 0; i < 1500 && !done(); ++i) Sleep(20);
  return "";
}

// The host's name for a Windows path under Wine; empty elsewhere.
std::wstring hostName(const std::string& path) {
  using UnixName = char* (*)(LPCWSTR);
  auto unixName = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unixName) return L"";
  char* n = unixName(Widen(path).c_str());
  if (!n) return L"";
  std::wstring out = Widen(n);
  HeapFree(GetProcessHeap(), 0, n);
  return out;
}

}  // namespace

// Windows makes a directory symbolic link only with a privilege or developer mode. Wine 8's
// CreateSymbolicLinkW answers success without making anything, and it has no junctions; but
// it shows a host directory link as a directory reparse point, exactly as Windows shows a
// directory symlink or junction, so under Wine the host makes the link. Wine cannot remove
// such a link while its folder holds files (it tries the folder behind it instead), so the
// host removes it again at the end.
FolderLink MakeFolderLink(const std::string& target, const std::string& link) {
  if (CreateSymbolicLinkW(Widen(link).c_str(), Widen(target).c_str(),
                          SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE */) &&
      isReparsePoint(link))
    return FolderLink();
  std::wstring t = hostName(target), l = hostName(link);
  if (t.empty() || l.empty())
    return FolderLink("this system could not make a directory link (no privilege or developer mode, and not Wine)");
  std::string why = runOnHost(L"Z:\\bin\\ln", L"-s \"" + t + L"\" \"" + l + L"\"", [&] { return isReparsePoint(link); });
  if (!why.empty() || !isReparsePoint(link)) return FolderLink("the host could not make a directory link: " + why);
  FolderLink made("", false);
  made.cleanup = [link, l] {
    runOnHost(L"Z:\\bin\\rm", L"-f \"" + l + L"\"", [&] { return !isReparsePoint(link); });
  };
  return made;
}

namespace {

using testing::ScratchDir;
using testing::WriteFile;

bool readOnlyAttribute(const std::string& path) {
  DWORD a = GetFileAttributesW(Widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

TEST(IsUnderWindows, DrivesSharesAndLetterCase) {
  struct Case {
    const char* base;
    const char* path;
    bool under;
  } cases[] = {
      {"C:\\R\\backups", "C:\\R\\backups\\x", true},
      {"C:\\R\\backups", "c:\\r\\BACKUPS\\x", true},
      {"C:\\R\\backups", "C:/R/backups/x", true},
      {"C:\\R\\backups\\", "C:\\R\\backups\\20260101-120000\\data", true},
      {"C:\\R\\backups", "C:\\R\\backups", false},
      {"C:\\R\\backups", "C:\\R\\backups\\", false},
      {"C:\\R\\backups", "C:\\R\\data", false},
      {"C:\\R\\backups", "D:\\R\\backups\\x", false},
      {"C:\\R\\backups", "C:\\R\\backups\\..\\data", false},
      {"C:\\R\\backups", "C:\\R\\backups\\..x", false},
      {"C:\\R\\backups", "\\R\\backups\\x", false},
      {"C:\\R\\backups", "C:R\\backups\\x", false},
      {"\\\\srv\\share\\R", "\\\\SRV\\Share\\R\\x", true},
      {"\\\\srv\\share\\R", "\\\\srv\\other\\R\\x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsUnder(c.base, c.path), c.under) << c.base << " / " << c.path;
}

TEST(CopyFileWindows, ReadOnlyAttributeIsNotCopied) {
  ScratchDir d;
  WriteFile(d / "src.js", "x");
  ASSERT_TRUE(SetWritable(d / "src.js", false));
  ASSERT_TRUE(readOnlyAttribute(d / "src.js"));
  ASSERT_TRUE(CopyFile(d / "src.js", d / "copy.js"));
  EXPECT_FALSE(readOnlyAttribute(d / "copy.js"));
  EXPECT_TRUE(readOnlyAttribute(d / "src.js"));
}

TEST(RemoveAllWindows, RetriesWhileAnotherProgramHoldsAFile) {
  ScratchDir d;
  WriteFile(d / "tree/held.log", "1");
  // Opened without FILE_SHARE_DELETE, as a program that keeps its log open would.
  HANDLE h = CreateFileW(Widen(d / "tree/held.log").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);

  std::vector<std::chrono::milliseconds> sleeps;
  RemovePolicy p;
  p.sleep = [&](std::chrono::milliseconds ms) { sleeps.push_back(ms); };
  auto r = RemoveAll(d / "tree", p);
  ASSERT_FALSE(r) << "the file is held for the whole run";
  EXPECT_NE(r.error().Text().find("held.log"), std::string::npos) << r.error().Text();
  EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(4, std::chrono::milliseconds(300)));

  // Let go during the second pause: the third attempt succeeds.
  sleeps.clear();
  p.sleep = [&](std::chrono::milliseconds ms) {
    sleeps.push_back(ms);
    if (sleeps.size() == 2) CloseHandle(h);
  };
  r = RemoveAll(d / "tree", p);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(sleeps.size(), 2u);
  EXPECT_FALSE(Exists(d / "tree"));
}

TEST(RemoveAllWindows, ReadOnlyFileThatCannotGoKeepsItsAttribute) {
  ScratchDir d;
  WriteFile(d / "ro.txt", "1");
  ASSERT_TRUE(SetWritable(d / "ro.txt", false));
  HANDLE h = CreateFileW(Widen(d / "ro.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  RemovePolicy p;
  p.attempts = 1;
  EXPECT_FALSE(RemoveAll(d / "ro.txt", p));
  EXPECT_TRUE(readOnlyAttribute(d / "ro.txt"));
  CloseHandle(h);
  EXPECT_TRUE(RemoveAll(d / "ro.txt", p));
  EXPECT_FALSE(Exists(d / "ro.txt"));
}

}  // namespace
}  // namespace bl
