// The embedded payload: written by the same rules as tools/embed-payload.mjs, read in place.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "internal/base/json.h"
#include "internal/payload/archive.h"
#include "internal/payload/embedded.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::ScratchDir;

struct Part {
  std::string path;
  std::string bytes;
};

std::string le64(uint64_t v) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// Builds "program + data + index + trailer"; `index` lets a test write a hostile index.
std::string archive(const std::string& program, const std::vector<Part>& parts, std::string index = "") {
  std::string out = program;
  Json files = Json::array();
  for (const auto& p : parts) {
    files.push_back({{"path", p.path}, {"offset", out.size()}, {"size", p.bytes.size()}});
    out += p.bytes;
  }
  if (index.empty()) index = DumpCompact(Json{{"files", files}});
  uint64_t at = out.size();
  out += index;
  out += std::string(kPayloadMagic, sizeof kPayloadMagic) + le64(at) + le64(index.size());
  return out;
}

TEST(PayloadArchive, ReadsEntriesInPlaceThroughASubTree) {
  ScratchDir d;
  std::string big(300000, 'x');
  big[12345] = 'y';
  testing::WriteFile(d / "setup.exe", archive("MZ-program-image", {{"data/windows/MANIFEST.json", "{}"},
                                                                    {"data/windows/app/index.html", "<html>"},
                                                                    {"data/windows/runtime/big.bin", big},
                                                                    {"data/windows/empty", ""}}));
  auto a = PayloadArchive::OpenFile(d / "setup.exe");
  ASSERT_TRUE(a) << a.error().Text();
  EXPECT_EQ((*a)->size(), 4u);
  SubTree t(*a, "data/windows");
  EXPECT_EQ(t.ReadFile("MANIFEST.json").value(), "{}");
  EXPECT_EQ(t.ReadFile("app/index.html").value(), "<html>");
  EXPECT_EQ(t.ReadFile("empty").value(), "");
  // Streaming in small reads gives the same bytes.
  auto r = t.Open("runtime/big.bin");
  ASSERT_TRUE(r);
  std::string got;
  char buf[7777];
  for (;;) {
    auto n = (*r)->Read(buf, sizeof buf);
    ASSERT_TRUE(n);
    if (*n == 0) break;
    got.append(buf, *n);
  }
  EXPECT_EQ(got, big);
  auto missing = t.ReadFile("app/missing.js");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().NotFound()) << missing.error().Text();
}

TEST(PayloadArchive, RefusesDamagedOrHostileFiles) {
  const std::string prog = "MZ-program-image";
  std::string good = archive(prog, {{"a.txt", "hello"}});
  struct Case {
    const char* name;
    std::string bytes;
    const char* want;
  } cases[] = {
      {"no payload", prog, "no payload attached"},
      {"too short", "MZ", "no payload attached"},
      {"cut short", good.substr(0, good.size() - 3), "no payload attached"},
      {"damaged index", archive(prog, {{"a.txt", "hello"}}, "{\"files\":[{"), "the index is damaged"},
      {"no list", archive(prog, {}, "{\"x\":1}"), "the index has no file list"},
      {"unsafe name", archive(prog, {{"../evil", "x"}}), "unsafe path"},
      {"absolute name", archive(prog, {{"/etc/passwd", "x"}}), "unsafe path"},
      {"outside", archive(prog, {}, R"({"files":[{"path":"a","offset":0,"size":999999}]})"), "lies outside"},
      {"negative", archive(prog, {}, R"({"files":[{"path":"a","offset":-1,"size":1}]})"), "lies outside"},
      {"twice", archive(prog, {{"a", "1"}, {"a", "2"}}), "appears twice"},
      {"wrong type", archive(prog, {}, R"({"files":[{"path":5,"offset":0,"size":0}]})"), "cannot read"},
  };
  for (const auto& c : cases) {
    ScratchDir d;
    testing::WriteFile(d / "setup.exe", c.bytes);
    auto a = PayloadArchive::OpenFile(d / "setup.exe");
    ASSERT_FALSE(a) << c.name;
    EXPECT_NE(a.error().Text().find(c.want), std::string::npos) << c.name << ": " << a.error().Text();
  }
}

// The installer's view: this build's tree when the archive opens; otherwise a tree whose every
// read names why, so that the engine can report the file as damaged.
TEST(EmbeddedPayload, GivesThisBuildsTreeOrTheReasonItCannot) {
  ScratchDir d;
  std::string root = PayloadRoot();
  testing::WriteFile(d / "good", archive("ELF", {{root + "/MANIFEST.json", "{}"}, {"data/other/MANIFEST.json", "[]"}}));
  testing::WriteFile(d / "bare", "ELF-without-payload");
  auto good = EmbeddedPayload(d / "good", root);
  EXPECT_EQ(good->ReadFile("MANIFEST.json").value(), "{}");
  EXPECT_TRUE(good->Open("MANIFEST.json").has_value());

  for (std::string exe : {d / "bare", d / "missing"}) {
    auto t = EmbeddedPayload(exe, root);
    auto r = t->ReadFile("MANIFEST.json");
    ASSERT_FALSE(r) << exe;
    EXPECT_NE(r.error().Text().find("read MANIFEST.json"), std::string::npos) << r.error().Text();
    EXPECT_NE(r.error().Text().find(exe), std::string::npos) << r.error().Text();
    EXPECT_FALSE(t->Open("app/index.html").has_value());
  }
}

}  // namespace
}  // namespace bl
