/*
 * Drives the install log against real files in scratch folders and checks the bytes that land on
 * disk. A test writes through the writer OpenInstallLog gives, reads the file back, cuts it into
 * entries with lines and strips the time with unstamped, since the stamp differs from run to run.
 * The cases cover the line format, setting aside by size, appending across runs, paths that cannot
 * be opened and writers on several threads.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "internal/core/install_log.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// The lines of a log as written, each without its CR LF (a message's own line break stays
// inside its entry).
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t crlf = text.find("\r\n", at);
    EXPECT_NE(crlf, std::string::npos) << "unterminated line: " << text.substr(at);
    // The failure is already recorded. Leaving matters because npos + 2 wraps to 1, and the loop
    // would scan the text again from there.
    if (crlf == std::string::npos) break;
    out.push_back(text.substr(at, crlf - at));
    at = crlf + 2;
  }
  return out;
}

// 19 characters of date and time plus two blanks: 21 in all, the length unstamped cuts off.
const std::regex kStamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  )");

std::string unstamped(const std::string& line) {
  std::smatch m;
  // match_continuous ties the match to the start of the line, so a stamp further in does not
  // count.
  EXPECT_TRUE(std::regex_search(line, m, kStamp, std::regex_constants::match_continuous)) << line;
  // substr throws when its start lies beyond the end; the min turns a line that is too short into
  // an empty string.
  return line.substr(std::min<size_t>(line.size(), 21));
}

TEST(InstallLog, LinesCarryTheLocalStampTwoBlanksAndCRLF) {
  ScratchDir dir;
  const std::string path = dir / "install.log";
  auto log = OpenInstallLog(path);
  ASSERT_TRUE(log->HasFile());
  log->Printf("==== %s installer %s starting on %s/%s", "Brightledge EPOS", "1.0.0", "windows", "win-x64");
  log->Printf("STEP %d/%d  %s", 1, 9, "Checking this computer");
  log->Printf("     %s", "free space: 12 GB");
  log->Printf("ERROR %s", "first\nsecond");
  // Line takes no format, so the percent signs must reach the file untouched.
  log->Line("100% as it stands %s");
  log->Printf("     %lld bytes, %zu files, %s", 1LL << 40, size_t(93), "caf\xc3\xa9");
  // Written straight through: another reader sees every line before Close.
  auto got = lines(ReadFile(path));
  std::vector<std::string> want = {"==== Brightledge EPOS installer 1.0.0 starting on windows/win-x64",
                                   "STEP 1/9  Checking this computer",
                                   "     free space: 12 GB",
                                   "ERROR first\nsecond",
                                   "100% as it stands %s",
                                   "     1099511627776 bytes, 93 files, caf\xc3\xa9"};
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(unstamped(got[i]), want[i]);
  log->Close();
  EXPECT_FALSE(log->HasFile());
  log->Printf("after close");
  EXPECT_EQ(lines(ReadFile(path)).size(), want.size());
}

TEST(InstallLog, SetsALogAsideOnlyAboveAMillionBytes) {
  struct Case {
    const char* name;
    size_t size;
    bool olderOld;
    bool rotated;
  } cases[] = {
      {"small", 10, false, false},
      {"one below", 999999, false, false},
      {"exactly 1,000,000 is kept", 1000000, false, false},
      {"1,000,001 is set aside", 1000001, false, true},
      {"an older .old is replaced", 1500000, true, true},
  };
  for (const Case& tc : cases) {
    ScratchDir dir;
    const std::string path = dir / "install.log";
    const std::string before(tc.size, 'x');
    WriteFile(path, before);
    if (tc.olderOld) WriteFile(path + ".old", "older");
    // The temporary writer is destroyed at the end of this statement, before the file is read.
    OpenInstallLog(path)->Printf("==== next run");
    std::string now = ReadFile(path);
    if (tc.rotated) {
      EXPECT_EQ(ReadFile(path + ".old"), before) << tc.name;
      ASSERT_EQ(lines(now).size(), 1u) << tc.name;
      EXPECT_EQ(unstamped(lines(now)[0]), "==== next run") << tc.name;
    } else {
      EXPECT_FALSE(FileExists(path + ".old")) << tc.name;
      ASSERT_GT(now.size(), before.size()) << tc.name;
      EXPECT_EQ(now.substr(0, before.size()), before) << tc.name;
      // The filler has no line break, so the new entry starts right at before.size(), and the 2
      // drops its CR LF. In the 10-byte case the entry runs from byte 10 up to the last two.
      EXPECT_EQ(unstamped(now.substr(before.size(), now.size() - before.size() - 2)), "==== next run") << tc.name;
    }
  }
}

TEST(InstallLog, TwoRunsAppendToOneFile) {
  ScratchDir dir;
  WriteFile(dir / "caf\xc3\xa9/logs/keep", "");  // a folder name outside ASCII
  const std::string path = dir / "caf\xc3\xa9/logs/install.log";
  for (const char* run : {"first", "second"}) {
    auto log = OpenInstallLog(path);
    log->Printf("==== %s run", run);
    log->Printf("SUCCESS new release=r backup=");
  }
  auto got = lines(ReadFile(path));
  // Two entries a run, so the second run's opening line is got[2].
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(unstamped(got[0]), "==== first run");
  EXPECT_EQ(unstamped(got[2]), "==== second run");
}

TEST(InstallLog, ALogThatCannotBeOpenedDropsEveryLine) {
  ScratchDir dir;
  WriteFile(dir / "a-folder/inside", "");
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"its folder is missing", dir / "data/logs/install.log"},
      {"the name is a folder", dir / "a-folder"},
  };
  for (const Case& tc : cases) {
    auto log = OpenInstallLog(tc.path);
    EXPECT_FALSE(log->HasFile()) << tc.name;
    log->Printf("STEP %d/%d  %s", 1, 9, "nothing");
    log->Line("nothing");
    log->Close();
  }
  // The failed open must not have created the missing folder either.
  EXPECT_FALSE(FileExists(dir / "data"));
}

TEST(InstallLog, LinesFromManyThreadsStayWholeAndInOrder) {
  ScratchDir dir;
  const std::string path = dir / "install.log";
  auto log = OpenInstallLog(path);
  constexpr int kThreads = 6, kLines = 150;
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) log->Printf("     thread %d line %03d %s", t, i, std::string(200, 'a' + t).c_str());
    });
  for (auto& t : ts) t.join();
  log->Close();
  auto got = lines(ReadFile(path));
  ASSERT_EQ(got.size(), size_t(kThreads * kLines));
  // next[t] is the number expected on thread t's next line: threads may interleave freely, but
  // each one's own lines must count 0, 1, 2 and so on.
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : got) {
    int t = -1, i = -1;
    std::istringstream in(unstamped(line));
    std::string word;
    in >> word >> t >> word >> i;
    // t indexes next below, so a line that did not parse has to stop the test here.
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(i, next[t]++) << "per-thread order: " << line;
    // Fixed-width numbers make an entry 5 + 18 + 200 = 223 characters after the stamp, whichever
    // thread wrote it.
    EXPECT_EQ(unstamped(line).size(), 5 + std::string("thread 0 line 000 ").size() + 200) << line;
  }
}

}  // namespace
}  // namespace bl
