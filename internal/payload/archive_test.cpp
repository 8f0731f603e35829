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

// A program image with a PE header whose security directory entry can be set: e_lfanew, the
// signature, a zero file header, and an optional header (PE32 or PE32+) with 16 directories.
std::string peImage(bool pe32plus) {
  std::string img(64, '\0');
  img[0] = 'M', img[1] = 'Z', img[0x3c] = 64;
  img += std::string("PE\0\0", 4) + std::string(20, '\0');
  std::string opt(pe32plus ? 112 : 96, '\0');
  opt[0] = 0x0b, opt[1] = pe32plus ? 0x02 : 0x01;
  opt[pe32plus ? 108 : 92] = 16;
  return img + opt + std::string(16 * 8, '\0');
}
// Sets the security entry (file offset and size of the certificate table) of a peImage.
void setSecurity(std::string& file, bool pe32plus, uint32_t at, uint32_t size) {
  const size_t entry = 64 + 24 + (pe32plus ? 112 : 96) + 4 * 8;
  for (int i = 0; i < 4; ++i) file[entry + i] = char(at >> (8 * i)), file[entry + 4 + i] = char(size >> (8 * i));
}

// What code signing does to the installer: the certificate table after the payload, aligned to
// 8 bytes with zeros, and named by the security directory.
TEST(PayloadArchive, FindsThePayloadOfASignedProgram) {
  const std::string cert = "certificate-table-bytes";
  struct Case {
    const char* name;
    bool pe32plus;
    size_t pad;
    char padByte;
    int64_t shiftTable;  // moves the recorded table start away from the real one
    bool reads;
  } cases[] = {
      {"PE32, aligned already", false, 0, 0, 0, true},
      {"PE32, 3 bytes of alignment", false, 3, 0, 0, true},
      {"PE32, 7 bytes of alignment", false, 7, 0, 0, true},
      {"PE32+, 5 bytes of alignment", true, 5, 0, 0, true},
      {"padding that is not zeros", false, 4, 'x', 0, false},
      {"more than alignment before the table", false, 8, 0, 0, false},
      {"a table named past the file's end", false, 0, 0, 1000, false},
      {"a table named inside the payload", false, 0, 0, -20, false},
  };
  for (const auto& c : cases) {
    std::string f = archive(peImage(c.pe32plus), {{"data/windows/MANIFEST.json", "{\"signed\":1}"}});
    f += std::string(c.pad, c.padByte);
    const size_t table = f.size();
    f += cert;
    setSecurity(f, c.pe32plus, uint32_t(int64_t(table) + c.shiftTable), uint32_t(cert.size()));
    ScratchDir d;
    testing::WriteFile(d / "setup.exe", f);
    auto a = PayloadArchive::OpenFile(d / "setup.exe");
    if (!c.reads) {
      ASSERT_FALSE(a) << c.name;
      EXPECT_NE(a.error().Text().find("no payload attached"), std::string::npos) << c.name << ": " << a.error().Text();
      continue;
    }
    ASSERT_TRUE(a) << c.name << ": " << a.error().Text();
    EXPECT_EQ(SubTree(*a, "data/windows").ReadFile("MANIFEST.json").value(), "{\"signed\":1}") << c.name;
  }
  // An unsigned PE program with its payload at the end reads as before.
  ScratchDir d;
  testing::WriteFile(d / "setup.exe", archive(peImage(false), {{"a", "1"}}));
  EXPECT_TRUE(PayloadArchive::OpenFile(d / "setup.exe")) << "unsigned";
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
