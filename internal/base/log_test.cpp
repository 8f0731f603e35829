// The log writer as both logs use it: its own tag and rotation limit, and its file handed to
// a child. (The install log's lines, limit and threads: core's install_log_test.cpp.)
#include "internal/base/log.h"

#include <gtest/gtest.h>

#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

TEST(LogWriter, TagRotationLimitAndFileAreTheWritersOwn) {
  struct Case {
    const char* what;
    std::string tag;
    int64_t above;
    size_t before;  // bytes in the log before it is opened
    bool rotated;
  } cases[] = {
      {"no tag, small log", "", 100, 10, false},
      {"a tag after the stamp", "[supervisor] ", 100, 100, false},
      {"above the limit: set aside", "[supervisor] ", 100, 101, true},
      {"the same size under a higher limit", "", 2000000, 101, false},
  };
  for (const auto& c : cases) {
    ScratchDir d;
    const std::string path = d / "x.log";
    WriteFile(path, std::string(c.before, 'x'));
    auto log = LogWriter::Open(path, c.above, c.tag);
    ASSERT_TRUE(log->HasFile()) << c.what;
    ASSERT_NE(log->file(), nullptr) << c.what;
    EXPECT_EQ(log->file()->path(), path) << c.what;
    log->Printf("print bridge started (port %d)", 8787);
    log->Close();
    EXPECT_EQ(log->file(), nullptr) << c.what;
    const std::string text = ReadFile(path);
    const std::string kept = c.rotated ? "" : std::string(c.before, 'x');
    EXPECT_EQ(FileExists(path + ".old"), c.rotated) << c.what;
    ASSERT_EQ(text.size(), kept.size() + 19 + 2 + c.tag.size() + std::string("print bridge started (port 8787)").size() + 2) << text;
    EXPECT_EQ(text.substr(0, kept.size()), kept) << c.what;
    EXPECT_EQ(text.substr(kept.size() + 19), "  " + c.tag + "print bridge started (port 8787)\r\n") << c.what;
  }
}

// A log written for days (the supervisor's, with everything the print bridge prints) stays
// within its limit while it is written, keeping one older file.
TEST(LogWriter, SetsTheLogAsideAtTheLimitWhileItIsWritten) {
  ScratchDir d;
  const std::string path = d / "x.log";
  const std::string line(99, 'b');
  auto log = LogWriter::Open(path, 1000);
  for (int i = 0; i < 100; ++i) {
    log->Write(line + "\n");
    log->Printf("line %03d", i);  // 19 + 2 + 8 + 2 = 31 bytes
  }
  log->Close();
  const std::string now = ReadFile(path), old = ReadFile(path + ".old");
  EXPECT_LE(now.size(), 1000u + 100u) << "past the limit by one write at most";
  EXPECT_GT(old.size(), 1000u);
  EXPECT_LE(old.size(), 1000u + 100u);
  EXPECT_FALSE(FileExists(path + ".old.old")) << "one older file only";
  // The newest line last, and every write whole at the start of each file.
  EXPECT_EQ(now.substr(now.size() - 10), "line 099\r\n");
  for (const std::string* text : {&now, &old}) EXPECT_TRUE(text->rfind(line + "\n", 0) == 0 || text->find("  line ") == 19) << *text;
}

TEST(LogWriter, RotateLogLeavesASmallOrMissingLogAlone) {
  ScratchDir d;
  RotateLog(d / "missing.log", 0);  // nothing to do, nothing reported
  EXPECT_FALSE(FileExists(d / "missing.log.old"));
  WriteFile(d / "a.log", "12345");
  WriteFile(d / "a.log.old", "older");
  RotateLog(d / "a.log", 5);
  EXPECT_EQ(ReadFile(d / "a.log.old"), "older") << "exactly the limit is kept";
  RotateLog(d / "a.log", 4);
  EXPECT_EQ(ReadFile(d / "a.log.old"), "12345") << "an older .old is replaced";
  EXPECT_FALSE(FileExists(d / "a.log"));
}

}  // namespace
}  // namespace bl
