/*
 * Checks three Layout paths against literal Windows results, for a root without a trailing
 * separator, with one, and written with forward slashes.
 */
#include <gtest/gtest.h>

#include "internal/core/layout.h"

namespace bl {
namespace {

TEST(Layout, TheWindowsTillExamples) {
  for (const char* root : {"C:\\Till", "C:\\Till\\", "C:/Till/"}) {
    Layout l{root};
    EXPECT_EQ(l.StatusFile(), "C:\\Till\\data\\run\\status.json") << root;
    EXPECT_EQ(l.LauncherPath("brightledge-epos.exe"), "C:\\Till\\bin\\brightledge-epos.exe") << root;
    EXPECT_EQ(l.Release("0.8.2-b2026122002"), "C:\\Till\\releases\\0.8.2-b2026122002") << root;
  }
}

}  // namespace
}  // namespace bl
