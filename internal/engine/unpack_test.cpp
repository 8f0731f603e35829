// Step 5: unpacking through the staging folder, RELEASE.json, the checks, and what a broken
// entry leaves behind.
#include <filesystem>

#include "internal/core/records.h"
#include "internal/engine/testing/testkit.h"
#include "tests/support/std_path.h"

namespace bl::testing {
namespace {

const TestPayload v1;  // 0.8.2-b2026122002
const TestPayload v2("0.9.0", 2027010101);

TEST_F(EngineTest, UnpacksTheRuntimeOfThisMachineType) {
  for (std::string arch : {"win-x64", "win-x86"}) {
    SCOPED_TRACE(arch);
    ASSERT_TRUE(RemoveAll(root));
    plat = FakePlatform{};
    plat.arch = arch;
    auto r = install(v1);
    ASSERT_TRUE(r.OK) << r.Plain;
    const std::string dir = layout.Release(v1.buildId());
    const PayloadFile& runtime = arch == "win-x64" ? v1.files[10] : v1.files[11];
    ASSERT_EQ(runtime.arch, arch);
    EXPECT_EQ(ReadFile(Join(dir, "runtime", "node.exe")), runtime.content);
    auto listed = DecodeManifest(ReadFile(Join(dir, "RELEASE.json")));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->Files.size(), 12u) << "RELEASE.json lists both machine types";
    for (const auto& f : v1.files)
      if (f.arch.empty()) {
        EXPECT_EQ(ReadFile(Join(dir, FromSlash(f.path))), f.content) << f.path;
      }
    EXPECT_FALSE(Exists(dir + ".staging"));
  }
}

TEST_F(EngineTest, RuntimeFilesAreExecutable) {
  if (PathSep() == '\\') GTEST_SKIP() << "Windows keeps only the read-only bit";
  ASSERT_TRUE(install(v1).OK);
  namespace fs = std::filesystem;
  const std::string dir = layout.Release(v1.buildId());
  auto perms = [&](const std::string& r) { return fs::status(ToPath(Join(dir, FromSlash(r)))).permissions(); };
  EXPECT_EQ(perms("runtime/node.exe") & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(perms("js/app.js") & fs::perms::all, fs::perms(0644));
  EXPECT_EQ(perms("RELEASE.json") & fs::perms::all, fs::perms(0644));
}

TEST_F(EngineTest, LeftoverStagingFolderIsRebuilt) {
  installed(v1);
  const std::string staging = layout.Release(v2.buildId()) + ".staging";
  WriteFile(Join(staging, "left-over.txt"), "from an interrupted attempt");
  WriteFile(Join(staging, "index.html"), "half written");
  auto r = install(v2);
  ASSERT_TRUE(r.OK) << r.Plain;
  EXPECT_FALSE(Exists(staging));
  EXPECT_FALSE(Exists(Join(layout.Release(v2.buildId()), "left-over.txt")));
  EXPECT_EQ(ReadFile(Join(layout.Release(v2.buildId()), "index.html")), v2.files[6].content);
}

TEST_F(EngineTest, BrokenEntryLeavesNoReleaseFolder) {
  installed(v1);
  const std::string gz = "runtime/win-x64-node.exe.gz";
  std::string good = ReadFile(Join(payloadDir(v2), FromSlash(gz)));
  std::string damaged = good;
  for (size_t i = 20; i < damaged.size() - 8; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
  struct Case {
    const char* name;
    std::string src;
    std::string bytes;
    const char* plain;
  } cases[] = {
      {"damaged gzip data", gz, damaged, "The new version could not be unpacked correctly."},
      {"bytes that differ from the list", "app/js/app.js", "console.log('other');",
       "The new version could not be unpacked correctly."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTree tree(payload(v2));
    tree.replaceFrom(c.src, 2, c.bytes);  // the payload check sees the good file
    auto r = engine::Install({}, options(tree));
    EXPECT_FALSE(r.OK);
    EXPECT_TRUE(r.RolledBack);
    EXPECT_EQ(r.Plain, std::string(c.plain) +
                           " Nothing has been lost: your previous working version has been restored. Your settings and "
                           "saved data are as they were.");
    EXPECT_FALSE(Exists(layout.Release(v2.buildId())));
    EXPECT_FALSE(Exists(layout.Release(v2.buildId()) + ".staging"));
    EXPECT_EQ(ReadCurrent(root)->Release, v1.buildId());
  }
}

TEST_F(EngineTest, ReleaseCheckedAgainAfterItIsInPlace) {
  // A reused installed copy is not unpacked, but still checked: a file that changes after
  // step 2 found the folder intact fails the safety check.
  installed(v2);
  plat.onStopEverything = [&](const Layout& l) {
    if (plat.count("StopEverything") == 1) WriteFile(Join(l.Release(v2.buildId()), "css", "app.css"), "changed");
  };
  auto r = install(v2);
  EXPECT_FALSE(r.OK);
  EXPECT_EQ(r.Plain.rfind("The new version did not pass its safety check. Nothing has been lost", 0), 0u) << r.Plain;
  EXPECT_TRUE(logHas("ERROR The new version did not pass its safety check. (css/app.css does not match its checksum)"));
  EXPECT_TRUE(Exists(layout.Release(v2.buildId()))) << "the installed release is never removed by its own repair";
}

}  // namespace
}  // namespace bl::testing
