#include <gtest/gtest.h>

#include <regex>

#include "internal/core/layout.h"
#include "internal/core/records.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

const char* kRelease = "0.8.2-b2026122002";

TEST(Records, WriteCurrentGivesTheFileByteForByte) {
  struct Case {
    const char* name;
    Current c;
    const char* want;
  } cases[] = {
      {"no previous: the key is left out",
       {kRelease, "0.8.2", 2026122002, "", "2026-12-20T14:03:11Z"},
       "{\n  \"release\": \"0.8.2-b2026122002\",\n  \"appVersion\": \"0.8.2\",\n  \"buildSeq\": 2026122002,\n"
       "  \"installedAt\": \"2026-12-20T14:03:11Z\"\n}"},
      {"previous in its place",
       {kRelease, "0.8.2", 2026122002, "0.8.1-b2026110101", "2026-12-20T14:03:11Z"},
       "{\n  \"release\": \"0.8.2-b2026122002\",\n  \"appVersion\": \"0.8.2\",\n  \"buildSeq\": 2026122002,\n"
       "  \"previous\": \"0.8.1-b2026110101\",\n  \"installedAt\": \"2026-12-20T14:03:11Z\"\n}"},
      {"markup characters escaped",
       {"r<1>&", "a\"b\\c", -1, "", "t"},
       "{\n  \"release\": \"r\\u003c1\\u003e\\u0026\",\n  \"appVersion\": \"a\\\"b\\\\c\",\n  \"buildSeq\": -1,\n"
       "  \"installedAt\": \"t\"\n}"},
  };
  for (const Case& tc : cases) {
    ScratchDir root;
    ASSERT_TRUE(WriteCurrent(root.path(), tc.c)) << tc.name;
    EXPECT_EQ(ReadFile(Layout{root.path()}.CurrentFile()), tc.want) << tc.name;
    EXPECT_FALSE(FileExists(Layout{root.path()}.CurrentFile() + ".tmp")) << tc.name;
  }
}

TEST(Records, WriteCurrentStampsAnEmptyInstalledAtWithUTCNow) {
  ScratchDir root;
  std::string before = UTCStamp();
  ASSERT_TRUE(WriteCurrent(root.path(), {kRelease, "0.8.2", 2026122002, "", ""}));
  std::string after = UTCStamp();
  auto c = ReadCurrent(root.path());
  ASSERT_TRUE(c) << c.error().Text();
  EXPECT_TRUE(std::regex_match(c->InstalledAt, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << c->InstalledAt;
  // Same fixed-width form: text order is time order.
  EXPECT_LE(before, c->InstalledAt);
  EXPECT_GE(after, c->InstalledAt);
}

TEST(Records, ReadCurrentTellsMissingFromDamaged) {
  enum Want { Good, Invalid };
  struct Case {
    const char* name;
    const char* text;
    Want want;
    Current expect;
  } cases[] = {
      {"written by the bridge's updater: milliseconds, final line break, unknown key",
       "{\n  \"release\": \"0.8.3-b2027010501\",\n  \"appVersion\": \"0.8.3\",\n  \"buildSeq\": 2027010501,\n"
       "  \"previous\": \"0.8.2-b2026122002\",\n  \"installedAt\": \"2027-01-05T10:11:12.345Z\",\n"
       "  \"by\": \"updater\"\n}\n",
       Good,
       {"0.8.3-b2027010501", "0.8.3", 2027010501, "0.8.2-b2026122002", "2027-01-05T10:11:12.345Z"}},
      {"only a release", R"({"release":"r1"})", Good, {"r1", "", 0, "", ""}},
      {"empty release", R"({"release":"","appVersion":"0.8.2","buildSeq":1})", Invalid, {}},
      {"no release", R"({"appVersion":"0.8.2","buildSeq":1})", Invalid, {}},
      {"null release", R"({"release":null})", Invalid, {}},
      {"release of the wrong type", R"({"release":5})", Invalid, {}},
      {"fractional buildSeq", R"({"release":"r","buildSeq":1.5})", Invalid, {}},
      {"buildSeq beyond 64 bits", R"({"release":"r","buildSeq":18446744073709551615})", Invalid, {}},
      {"not JSON", "release=r1", Invalid, {}},
      {"cut short", R"({"release":"r1",)", Invalid, {}},
      {"an array", R"(["r1"])", Invalid, {}},
      {"empty file", "", Invalid, {}},
  };
  for (const Case& tc : cases) {
    ScratchDir root;
    WriteFile(Layout{root.path()}.CurrentFile(), tc.text);
    auto c = ReadCurrent(root.path());
    if (tc.want == Good) {
      ASSERT_TRUE(c) << tc.name << ": " << c.error().Text();
      EXPECT_EQ(c->Release, tc.expect.Release) << tc.name;
      EXPECT_EQ(c->AppVersion, tc.expect.AppVersion) << tc.name;
      EXPECT_EQ(c->BuildSeq, tc.expect.BuildSeq) << tc.name;
      EXPECT_EQ(c->Previous, tc.expect.Previous) << tc.name;
      EXPECT_EQ(c->InstalledAt, tc.expect.InstalledAt) << tc.name;
    } else {
      ASSERT_FALSE(c) << tc.name;
      EXPECT_TRUE(c.error().Is(ErrInvalid())) << tc.name << ": " << c.error().Text();
      EXPECT_EQ(c.error().Text(), "invalid argument") << tc.name;
      EXPECT_FALSE(c.error().NotFound()) << tc.name;
    }
  }
}

TEST(Records, ReadCurrentOfARootWithoutInstallationIsNotFound) {
  ScratchDir root;
  auto c = ReadCurrent(root.path());
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().NotFound()) << c.error().Text();
  EXPECT_FALSE(c.error().Is(ErrInvalid()));
  auto again = ReadCurrent(root / "no/such/folder");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().NotFound()) << again.error().Text();
}

TEST(Records, WriteStateGivesTheFileByteForByteAndMakesData) {
  struct Case {
    const char* name;
    State s;
    const char* want;
  } cases[] = {
      {"not migrated: the key is left out",
       {8787, "C:\\Brightledge\\EPOS\\data\\browser-profile", false},
       "{\n  \"port\": 8787,\n  \"browserProfile\": \"C:\\\\Brightledge\\\\EPOS\\\\data\\\\browser-profile\"\n}"},
      {"migrated", {9000, "p&q", true},
       "{\n  \"port\": 9000,\n  \"browserProfile\": \"p\\u0026q\",\n  \"migratedFromOlderFolder\": true\n}"},
  };
  for (const Case& tc : cases) {
    ScratchDir root;
    ASSERT_TRUE(WriteState(root.path(), tc.s)) << tc.name;
    EXPECT_EQ(ReadFile(Layout{root.path()}.StateFile()), tc.want) << tc.name;
  }
}

TEST(Records, ReadStateDefaultsThePortOnlyWhenTheFileWasRead) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    int32_t port;
    const char* profile;
    bool legacy;
    bool err;
  } cases[] = {
      {"missing file", nullptr, 0, "", false, true},
      {"only a profile", R"({"browserProfile":"C:\\P"})", 8787, "C:\\P", false, false},
      {"port 9000", R"({"port":9000,"browserProfile":"x"})", 9000, "x", false, false},
      {"port 0", R"({"port":0})", 8787, "", false, false},
      {"migrated, unknown key ignored", R"({"port":1,"migratedFromOlderFolder":true,"x":[]})", 1, "", true, false},
      {"port of the wrong type", R"({"port":"9000","browserProfile":"x"})", 8787, "", false, true},
      {"port beyond 32 bits", R"({"port":4294967297})", 8787, "", false, true},
      {"syntax error", R"({"port":9000,"browserProfile":)", 8787, "", false, true},
  };
  for (const Case& tc : cases) {
    ScratchDir root;
    if (tc.text) WriteFile(Layout{root.path()}.StateFile(), tc.text);
    StateRead r = ReadState(root.path());
    EXPECT_EQ(r.state.Port, tc.port) << tc.name;
    EXPECT_EQ(r.state.ChromeProfile, tc.profile) << tc.name;
    EXPECT_EQ(r.state.FromLegacy, tc.legacy) << tc.name;
    EXPECT_EQ(r.err.has_value(), tc.err) << tc.name << ": " << (r.err ? r.err->Text() : "");
    if (!tc.text) {
      ASSERT_TRUE(r.err);
      EXPECT_TRUE(r.err->NotFound()) << r.err->Text();
    }
  }
}

TEST(Records, StateRoundTripsUnderARootWithAUTF8Name) {
  ScratchDir scratch;
  const std::string root = scratch / "Till \xe2\x82\xac";
  State s{8123, "D:\\profiles\\till \xc3\xa9", true};
  ASSERT_TRUE(WriteState(root, s));
  EXPECT_TRUE(FileExists(scratch / "Till \xe2\x82\xac/data/state.json"));
  StateRead r = ReadState(root);
  ASSERT_FALSE(r.err) << r.err->Text();
  EXPECT_EQ(r.state.Port, 8123);
  EXPECT_EQ(r.state.ChromeProfile, s.ChromeProfile);
  EXPECT_TRUE(r.state.FromLegacy);
}

TEST(Records, StatusIsCompactAndReadsBack) {
  Status s{kRelease, 4120, 4188, 8787, "2026-12-20T14:03:11Z"};
  const std::string want =
      R"({"release":"0.8.2-b2026122002","supervisorPid":4120,"bridgePid":4188,"port":8787,)"
      R"("startedAt":"2026-12-20T14:03:11Z"})";
  EXPECT_EQ(EncodeStatus(s), want);

  ScratchDir root;
  auto missing = ReadStatus(root.path());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().NotFound()) << missing.error().Text();

  WriteFile(Layout{root.path()}.StatusFile(), want);
  auto back = ReadStatus(root.path());
  ASSERT_TRUE(back) << back.error().Text();
  EXPECT_EQ(back->Release, s.Release);
  EXPECT_EQ(back->SupPID, 4120);
  EXPECT_EQ(back->BridgePID, 4188);
  EXPECT_EQ(back->Port, 8787);
  EXPECT_EQ(back->StartedAt, s.StartedAt);

  WriteFile(Layout{root.path()}.StatusFile(), R"({"release":"r","bridgePid":"4188"})");
  EXPECT_FALSE(ReadStatus(root.path()));
}

TEST(Stamps, UTCForms) {
  struct Case {
    int64_t unix;
    const char* want;
  } cases[] = {
      {1797775391, "2026-12-20T14:03:11Z"},
      {1799193599, "2027-01-05T23:59:59Z"},
      {946681200, "1999-12-31T23:00:00Z"},
      {0, "1970-01-01T00:00:00Z"},
  };
  for (const Case& tc : cases) {
    auto t = Clock::time_point(std::chrono::seconds(tc.unix)) + std::chrono::milliseconds(999);
    EXPECT_EQ(UTCStamp(t), tc.want) << tc.unix;
  }
}

TEST(Stamps, LocalFormsAgreeWithEachOther) {
  auto t = Clock::time_point(std::chrono::seconds(1797775391));
  std::string log = LocalLogStamp(t), run = LocalRunStamp(t), rfc = LocalRFC3339(t);
  ASSERT_TRUE(std::regex_match(log, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << log;
  ASSERT_TRUE(std::regex_match(run, std::regex(R"(\d{8}-\d{6})"))) << run;
  ASSERT_TRUE(std::regex_match(rfc, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))"))) << rfc;
  std::string digits;
  for (char c : log)
    if (c >= '0' && c <= '9') digits += c;
  EXPECT_EQ(digits.substr(0, 8) + "-" + digits.substr(8), run);
  std::string rfcAsLog = rfc.substr(0, 19);
  rfcAsLog[10] = ' ';
  EXPECT_EQ(rfcAsLog, log);
}

}  // namespace
}  // namespace bl
