/*
 * Checks that a folder served as a tree gives the same bytes whole and streamed, and that it
 * refuses names that are not plain relative paths. Each test builds its files in a scratch folder
 * and reads them back through FolderTree or OpenFileReader.
 */
#include <gtest/gtest.h>

#include "internal/base/fstree.h"
#include "internal/base/testing/gzip_data.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::ReadToEnd;
using testing::ScratchDir;
using testing::WriteFile;

TEST(FolderTree, ServesFilesBelowItsFolder) {
  ScratchDir dir;
  const std::string big(300000, 'q');
  WriteFile(dir / "MANIFEST.json", "{}");
  WriteFile(dir / "app/css/app.css", "body{}");
  WriteFile(dir / "runtime/big.bin", big);
  // The two escaped bytes are one accented letter in UTF-8. The dot ends the second escape, since
  // it is no hex digit.
  WriteFile(dir / "app/caf\xc3\xa9.txt", "utf-8 name");
  FolderTree tree(dir.path());
  struct Case {
    const char* rel;
    std::string want;
  } cases[] = {
      {"MANIFEST.json", "{}"}, {"app/css/app.css", "body{}"}, {"runtime/big.bin", big}, {"app/caf\xc3\xa9.txt", "utf-8 name"}};
  for (const Case& tc : cases) {
    auto whole = tree.ReadFile(tc.rel);
    ASSERT_TRUE(whole) << tc.rel << ": " << whole.error().Text();
    EXPECT_EQ(*whole, tc.want) << tc.rel;
    auto stream = tree.Open(tc.rel);
    ASSERT_TRUE(stream) << tc.rel;
    auto streamed = ReadToEnd(**stream, 1000);
    ASSERT_TRUE(streamed) << tc.rel;
    EXPECT_EQ(*streamed, tc.want) << tc.rel;
    (*stream)->Close();
    (*stream)->Close();
  }
}

TEST(FolderTree, MissingAndUnsafeNames) {
  ScratchDir dir;
  WriteFile(dir / "inside/x", "x");
  // This file really exists next to the tree's root, so a name that climbed out would find it and
  // the test would notice.
  WriteFile(dir / "outside.txt", "not in the tree");
  FolderTree tree(dir / "inside");
  auto missing = tree.ReadFile("MANIFEST.json");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().NotFound()) << missing.error().Text();
  auto missingStream = tree.Open("nothing/here");
  ASSERT_FALSE(missingStream);
  EXPECT_TRUE(missingStream.error().NotFound()) << missingStream.error().Text();
  // Names are judged element by element, never resolved: "./x" is refused although x exists.
  for (const char* rel : {"../outside.txt", "x/../../outside.txt", "/etc/passwd", "", "./x"}) {
    auto r = tree.ReadFile(rel);
    ASSERT_FALSE(r) << rel;
    // The prefix comes from SafeRel, which shows that the name was refused before the disk was
    // asked.
    EXPECT_EQ(r.error().Text().rfind("unsafe path \"", 0), 0u) << r.error().Text();
    EXPECT_FALSE(tree.Open(rel)) << rel;
  }
}

TEST(OpenFileReader, MissingFileIsNotFound) {
  ScratchDir dir;
  auto r = OpenFileReader(dir / "none");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().NotFound()) << r.error().Text();
}

}  // namespace
}  // namespace bl
