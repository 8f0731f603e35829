// The contents list that the build tool writes is the one the programs read: assemble real
// payload trees with tools/assemble-payload.mjs (stand-in runtimes, so it stays fast) and load
// them as the installer does.
#include <gtest/gtest.h>

#include <set>

#include "internal/base/fsutil.h"
#include "internal/base/fstree.h"
#include "internal/base/sha256.h"
#include "internal/core/manifest.h"
#include "internal/procs/subprocess.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::ScratchDir;

// The Linux launcher is stripped on the way in, so it must be a real program: this test program
// stands in for it there.
Result<Manifest> assemble(const ScratchDir& d, const std::string& target) {
  std::string launcher = target == "linux" ? SelfPath() : d / "launcher.bin";
  if (target != "linux") testing::WriteFile(launcher, "launcher stand-in");
  SpawnOptions o;
  o.program = "node";
  o.args = {testing::SourceDir() + "/tools/assemble-payload.mjs", "--out", d / "payload", "--launcher",
            launcher, "--target", target, "--runtimes", "stub"};
  o.captureOutput = true;
  auto p = Process::Spawn(o);
  if (!p) return Fail(p.error());
  auto code = (*p)->Wait();
  if (!code || *code != 0) return Fail("assemble-payload failed: " + (*p)->Output());
  return LoadManifest(FolderTree(d / "payload"));
}

TEST(AssembledPayload, WindowsListLoadsWithOneRuntimePerMachine) {
  ScratchDir d;
  auto m = assemble(d, "windows");
  ASSERT_TRUE(m) << m.error().Text();
  EXPECT_EQ(m->Product, "Brightledge EPOS");
  EXPECT_EQ(ReleaseID(*m), m->AppVersion + "-b" + std::to_string(m->BuildSeq));
  size_t app = 0;
  for (const auto& e : m->Files)
    if (e.Arch.empty()) {
      ++app;
      EXPECT_EQ(e.Src, "app/" + e.Path);
      EXPECT_FALSE(e.Gzip);
    }
  ASSERT_GT(app, 0u);
  for (const std::string arch : {"win-x64", "win-x86"}) {
    auto files = FilesFor(*m, arch);
    ASSERT_EQ(files.size(), app + 1) << arch;
    const FileEntry& rt = files.back();
    EXPECT_EQ(rt.Path, "runtime/node.exe");
    EXPECT_EQ(rt.Arch, arch);
    EXPECT_TRUE(rt.Gzip);
    EXPECT_EQ(rt.Src, "runtime/" + arch + "-node.exe.gz");
  }
  EXPECT_EQ(FilesFor(*m, "linux-x64").size(), app) << "an unknown machine gets the application alone";
  EXPECT_EQ(m->Launcher.Path, "bin/brightledge-epos.exe");
  EXPECT_EQ(m->Launcher.Src, "launcher/brightledge-epos.exe");
  // Every listed file is in the tree and reads back with its size and digest.
  FolderTree tree(d / "payload");
  for (const auto& e : m->Files) {
    auto r = openSrc(tree, e);
    ASSERT_TRUE(r) << e.Src;
    auto sum = SHA256Reader(**r);
    (*r)->Close();
    ASSERT_FALSE(sum.err) << e.Src;
    EXPECT_EQ(sum.dc.digest, e.SHA256) << e.Src;
    EXPECT_EQ(sum.dc.bytes, e.Size) << e.Src;
  }
}

TEST(AssembledPayload, LinuxListCarriesTheLinuxRuntime) {
  ScratchDir d;
  auto m = assemble(d, "linux");
  ASSERT_TRUE(m) << m.error().Text();
  auto files = FilesFor(*m, "linux-x64");
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(files.back().Path, "runtime/node");
  EXPECT_EQ(files.size(), FilesFor(*m, "win-x64").size() + 1);
  EXPECT_EQ(m->Launcher.Path, "bin/brightledge-epos");
  EXPECT_LT(m->Launcher.Size, FileSize(SelfPath()).value_or(0)) << "listed as stripped";
}

}  // namespace
}  // namespace bl
