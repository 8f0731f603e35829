// The journal record: its exact text, and which journals the recovery may act on.
#include "internal/engine/journal.h"

#include <gtest/gtest.h>

namespace bl {
namespace {

// An upgrade with every field set but LegacyDir. The Windows paths are there on purpose, as each
// backslash has to come out doubled in the JSON text.
Journal sample() {
  Journal j;
  j.Stamp = "20261223-014512";
  j.Mode = "upgrade";
  j.NewRelease = "0.8.2-b2026122002";
  j.BackupDir = "C:\\Brightledge\\EPOS\\backups\\20261223-014512";
  // The fourth value is empty, and the expected text below has no key for it.
  j.Prev = Current{"0.8.1-b2026111501", "0.8.1", 2026111501, "", "2026-11-15T10:00:00Z"};
  j.RootExisted = true;
  j.Profile = "C:\\Brightledge\\EPOS\\data\\browser-profile";
  j.Port = 8787;
  j.DataBefore = {"bridge.config.json", "config.js", "logs", "state.json"};
  return j;
}

// The whole text is compared, so a changed key order, indent width or added final line break fails
// here, as does an "olderFolder" key written for an empty value.
TEST(Journal, EncodesIndentedInFieldOrder) {
  EXPECT_EQ(EncodeJournal(sample()),
            "{\n"
            "  \"stamp\": \"20261223-014512\",\n"
            "  \"mode\": \"upgrade\",\n"
            "  \"newRelease\": \"0.8.2-b2026122002\",\n"
            "  \"backupDir\": \"C:\\\\Brightledge\\\\EPOS\\\\backups\\\\20261223-014512\",\n"
            "  \"previous\": {\n"
            "    \"release\": \"0.8.1-b2026111501\",\n"
            "    \"appVersion\": \"0.8.1\",\n"
            "    \"buildSeq\": 2026111501,\n"
            "    \"installedAt\": \"2026-11-15T10:00:00Z\"\n"
            "  },\n"
            "  \"rootExisted\": true,\n"
            "  \"browserProfile\": \"C:\\\\Brightledge\\\\EPOS\\\\data\\\\browser-profile\",\n"
            "  \"port\": 8787,\n"
            "  \"dataBefore\": [\n"
            "    \"bridge.config.json\",\n"
            "    \"config.js\",\n"
            "    \"logs\",\n"
            "    \"state.json\"\n"
            "  ]\n"
            "}");
}

TEST(Journal, LeavesOutAbsentPreviousAndOlderFolder) {
  Journal j = sample();
  j.Prev.reset();
  j.Mode = "update-from-older-folder";
  j.LegacyDir = "C:\\brightledge-epos-till";
  std::string text = EncodeJournal(j);
  EXPECT_EQ(text.find("\"previous\""), std::string::npos);
  // The search text runs on into the next key, so it also proves that "olderFolder" stands
  // directly before "rootExisted".
  EXPECT_NE(text.find("  \"olderFolder\": \"C:\\\\brightledge-epos-till\",\n  \"rootExisted\""), std::string::npos)
      << text;
  j.LegacyDir.clear();
  EXPECT_EQ(EncodeJournal(j).find("olderFolder"), std::string::npos);
}

TEST(Journal, RoundTripsAndIgnoresUnknownKeys) {
  Journal j = sample();
  j.LegacyDir = "C:\\old";
  auto back = DecodeJournal(EncodeJournal(j));
  ASSERT_TRUE(back) << back.error().Text();
  // Comparing the two encoded texts covers the whole record, because EncodeJournal writes each
  // field that is set; a field added to Journal but not to the encoder would go unnoticed here.
  EXPECT_EQ(EncodeJournal(*back), EncodeJournal(j));

  // A journal of an installer that did not record dataBefore, with a key of its own.
  auto older =
      DecodeJournal(R"({"stamp":"20261223-014512","mode":"new","newRelease":"r1","backupDir":"C:\\R\\backups\\x",)"
                    R"("rootExisted":false,"browserProfile":"p","port":0,"later":{"x":1}})");
  ASSERT_TRUE(older) << older.error().Text();
  EXPECT_TRUE(older->DataBefore.empty());
  EXPECT_FALSE(older->Prev);
  EXPECT_EQ(older->Port, 0);
}

// Each text should fail for one reason alone. The shared head is an object left open, with a good
// backupDir, and each case adds the rest and the closing brace. In the raw strings "a\\b" is JSON
// for a single backslash, and ".." has no separator, so SafeRel has to be what refuses it.
TEST(Journal, RefusesWhatCannotBeActedOnSafely) {
  const std::string head = R"({"stamp":"s","mode":"upgrade","backupDir":"C:\\R\\backups\\s",)";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"not JSON", "{\"stamp\": \"2026"},
      {"not an object", "[1,2]"},
      {"wrong type", head + R"("newRelease":"r1","port":"8787"})"},
      {"no newRelease", head + R"("port":8787})"},
      {"newRelease leaving releases", head + R"("newRelease":"../bin"})"},
      {"newRelease with a folder", head + R"("newRelease":"a/b"})"},
      {"newRelease with a backslash", head + R"("newRelease":"a\\b"})"},
      {"previous without a release", head + R"("newRelease":"r1","previous":{"appVersion":"1"}})"},
      {"previous release leaving releases", head + R"("newRelease":"r1","previous":{"release":".."}})"},
      {"dataBefore not a list", head + R"("newRelease":"r1","dataBefore":"config.js"})"},
      {"dataBefore with a path", head + R"("newRelease":"r1","dataBefore":["../x"]})"},
      {"no backupDir", R"({"stamp":"s","mode":"new","newRelease":"r1"})"},
  };
  // EXPECT rather than ASSERT, so one journal wrongly accepted does not hide the cases after it.
  for (const auto& c : cases) EXPECT_FALSE(DecodeJournal(c.text)) << c.name;
}

}  // namespace
}  // namespace bl
