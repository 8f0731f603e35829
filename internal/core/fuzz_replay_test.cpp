// Replays the fuzz targets' seed inputs and every input that ever made a target fail, on
// both systems, so a fault found once stays fixed.
#include <gtest/gtest.h>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/core/testing/fuzz_bodies.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

TEST(FuzzReplay, SeedsAndKeptFailuresPassEveryTarget) {
  const std::string tests = Join(testing::SourceDir(), "tests");
  for (const std::string& target : fuzz::Targets()) {
    int seeds = 0;
    for (const char* kind : {"fuzz-corpus", "fuzz-regressions"}) {
      const std::string dir = Join(tests, kind, target);
      auto names = ListDir(dir);
      ASSERT_TRUE(names) << names.error().Text();
      for (const std::string& name : *names) {
        if (name == "README") continue;
        auto data = ReadAll(Join(dir, name));
        ASSERT_TRUE(data) << data.error().Text();
        EXPECT_EQ(fuzz::Run(target, *data), "") << kind << "/" << target << "/" << name;
        if (std::string(kind) == "fuzz-corpus") ++seeds;
      }
    }
    EXPECT_GT(seeds, 0) << "no seed inputs found for " << target << " under " << tests;
  }
}

TEST(FuzzReplay, QuietInputsPassAndUnknownTargetsAreRefused) {
  // Refused input is not a fault; a target that does not exist is.
  EXPECT_EQ(fuzz::Run("records", "{\"release\":\"\"}"), "");
  EXPECT_EQ(fuzz::Run("manifest", "{"), "");
  EXPECT_EQ(fuzz::Run("saferel", "../../x"), "");
  EXPECT_EQ(fuzz::Run("gzip", "not gzip"), "");
  EXPECT_NE(fuzz::Run("no-such-target", ""), "");
}

}  // namespace
}  // namespace bl
