// The overlay: the venue's settings files placed into a release folder.
#include "internal/core/overlay.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "tests/support/scratch.h"
#include "tests/support/std_path.h"

namespace bl {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

namespace fs = std::filesystem;

// A day and a half ago, whole seconds: any rewrite would move the time to now.
fs::file_time_type longAgo() {
  return std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now() - std::chrono::hours(36));
}

fs::file_time_type mtime(const std::string& path) {
  std::error_code ec;
  return fs::last_write_time(ToPath(path), ec);
}

TEST(OverlayList, IsTheThreeSettingsFilesInOrder) {
  const auto& list = OverlayList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_STREQ(list[0].dataName, "config.js");
  EXPECT_STREQ(list[0].releaseRel, "config.js");
  EXPECT_STREQ(list[1].dataName, "bridge.config.json");
  EXPECT_STREQ(list[1].releaseRel, "bridge/bridge.config.json");
  EXPECT_STREQ(list[2].dataName, "dojo.config.json");
  EXPECT_STREQ(list[2].releaseRel, "bridge/dojo.config.json");
}

TEST(SyncOverlay, NothingInDataChangesNothing) {
  ScratchDir root;
  ASSERT_TRUE(MkdirAll(root / "data"));
  WriteFile(root / "releases/r1/config.js", "release default");
  auto r = SyncOverlay(root.path(), root / "releases/r1");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(ReadFile(root / "releases/r1/config.js"), "release default");
  EXPECT_EQ(ListDir(root / "releases/r1").value_or(std::vector<std::string>{}),
            std::vector<std::string>{"config.js"});
}

TEST(SyncOverlay, LeavesAnUnchangedFileAlone) {
  ScratchDir root;
  WriteFile(root / "data/config.js", "window.VENUE = 'Harbour Bar';");
  WriteFile(root / "releases/r1/config.js", "window.VENUE = 'Harbour Bar';");
  std::error_code ec;
  fs::last_write_time(ToPath(root / "releases/r1/config.js"), longAgo(), ec);
  ASSERT_FALSE(ec) << ec.message();
  ASSERT_EQ(mtime(root / "releases/r1/config.js"), longAgo());
  auto r = SyncOverlay(root.path(), root / "releases/r1");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(mtime(root / "releases/r1/config.js"), longAgo()) << "the release's copy was rewritten";
}

TEST(SyncOverlay, PlacesChangedAndNewFiles) {
  ScratchDir root;
  WriteFile(root / "data/config.js", "venue");
  WriteFile(root / "data/bridge.config.json", "{\"printer\":\"kitchen\"}");
  WriteFile(root / "data/dojo.config.json", "{\"terminal\":\"T1\"}");
  WriteFile(root / "releases/r1/config.js", "release default");  // changed by the venue
  // No bridge folder in the release yet: the copies make it.
  auto r = SyncOverlay(root.path(), root / "releases/r1");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(ReadFile(root / "releases/r1/config.js"), "venue");
  EXPECT_EQ(ReadFile(root / "releases/r1/bridge/bridge.config.json"), "{\"printer\":\"kitchen\"}");
  EXPECT_EQ(ReadFile(root / "releases/r1/bridge/dojo.config.json"), "{\"terminal\":\"T1\"}");
  EXPECT_EQ(ReadFile(root / "data/config.js"), "venue") << "the venue's own file is only read";
}

TEST(SyncOverlay, StopsAtAFileThatCannotBePlaced) {
  ScratchDir root;
  WriteFile(root / "data/bridge.config.json", "{\"printer\":\"bar\"}");
  WriteFile(root / "data/dojo.config.json", "{\"terminal\":\"T1\"}");
  ASSERT_TRUE(MkdirAll(root / "releases/r1/bridge/bridge.config.json"));  // a folder in the way
  auto r = SyncOverlay(root.path(), root / "releases/r1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text().rfind("could not place bridge.config.json: ", 0), 0u) << r.error().Text();
  ASSERT_TRUE(r.error().Cause());
  EXPECT_FALSE(Exists(root / "releases/r1/bridge/dojo.config.json")) << "the pairs after the failure are not done";
}

}  // namespace
}  // namespace bl
