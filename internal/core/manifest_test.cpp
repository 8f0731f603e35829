/*
 * Tests the contents list from text to opened payload. MapTree stands in for the payload folder:
 * LoadManifest gets its text from the files map, and openSrc opens streams that note their opening
 * and closing in the tree's log, which the tests compare to prove that nothing stays open.
 * shippedShape supplies a realistic list for the round trip and for FilesFor, while the
 * LoadManifest cases build their JSON by hand so that it can be wrong in one place at a time.
 */
#include <gtest/gtest.h>

#include <map>

#include "internal/base/testing/gzip_data.h"
#include "internal/core/manifest.h"
#include "tests/support/bytes.h"
#include "tests/support/scratch.h"

namespace bl {
namespace {

using testing::ChunkReader;
using testing::Gzip;
using testing::ReadToEnd;

// An in-memory payload tree that notes every open and close.
class MapTree : public FileTree {
 public:
  // Content by path relative to the tree's root; a test fills it before use.
  std::map<std::string, std::string> files;
  // Mutable because Open is const yet has to record. The streams handed out hold a reference to
  // it, so the tree must outlive them.
  mutable std::vector<std::string> log;

  // Leaves no trace in log; only Open does.
  Result<std::string> ReadFile(const std::string& rel) const override {
    auto it = files.find(rel);
    if (it == files.end()) return Fail(notFound(rel));
    return it->second;
  }
  Result<ReadCloserPtr> Open(const std::string& rel) const override {
    auto it = files.find(rel);
    if (it == files.end()) return Fail(notFound(rel));
    log.push_back("open " + rel);
    return ReadCloserPtr(std::make_unique<Tracked>(it->second, rel, log));
  }

 private:
  // One opened file. Its log entries tell a proper close ("close x") from a stream that was
  // dropped without one ("never closed x"). The closed flag comes from ChunkReader.
  struct Tracked : ChunkReader {
    Tracked(std::string data, std::string name, std::vector<std::string>& log)
        : ChunkReader(std::move(data), 1000), name(std::move(name)), log(log) {}
    ~Tracked() override {
      if (!closed) log.push_back("never closed " + name);
    }
    void Close() override {
      // Tested before the base Close runs, so the first close is noted and a repeated one adds
      // nothing.
      if (!closed) log.push_back("close " + name);
      ChunkReader::Close();
    }
    std::string name;
    std::vector<std::string>& log;
  };
  static Error notFound(const std::string& rel) {
    // A real no-such-file code, so that NotFound() holds for these errors as it does for a file
    // missing on disk.
    return Error::FromCode(std::make_error_code(std::errc::no_such_file_or_directory), "open(" + rel + ")");
  }
};

// Entry i gets values that differ by number: 7 gives path "js/part-07.js", size 107 and src
// "app/js/part-07.js".
FileEntry appEntry(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "js/part-%02d.js", i);
  return {name, 100 + i, std::string(64, 'a'), std::string("app/") + name, false, ""};
}

// The shape of the shipped list: 91 application files, then the two runtimes.
Manifest shippedShape() {
  Manifest m{kProduct, "0.8.2", 2026122002, "0.8.2-b2026122002", {}, {}};
  for (int i = 0; i < 91; ++i) m.Files.push_back(appEntry(i));
  // The two runtimes sit at indexes 91 and 92 and share one installed path, so a machine must be
  // given at most one of them; Arch is what tells them apart.
  m.Files.push_back({"runtime/node.exe", 87428936, std::string(64, 'b'), "runtime/win-x64-node.exe.gz", true, "win-x64"});
  m.Files.push_back({"runtime/node.exe", 77027656, std::string(64, 'c'), "runtime/win-x86-node.exe.gz", true, "win-x86"});
  m.Launcher = {"bin/brightledge-epos.exe", 1234, std::string(64, 'd'), "launcher/brightledge-epos.exe", false, ""};
  return m;
}

// Pins the exact text: key order, two-space indent, no final line break, and gzip and arch present
// only on the entry that sets them.
TEST(Manifest, EncodesByteForByte) {
  Manifest m{kProduct,
             "0.8.2",
             2026122002,
             "0.8.2-b2026122002",
             {{"index.html", 12, "aaaa", "app/index.html", false, ""},
              {"runtime/node.exe", 5, "bbbb", "runtime/win-x64-node.exe.gz", true, "win-x64"}},
             {"bin/brightledge-epos.exe", 3, "cccc", "launcher/brightledge-epos.exe", false, ""}};
  const char* want = R"({
  "product": "Brightledge EPOS",
  "appVersion": "0.8.2",
  "buildSeq": 2026122002,
  "buildId": "0.8.2-b2026122002",
  "files": [
    {
      "path": "index.html",
      "size": 12,
      "sha256": "aaaa",
      "src": "app/index.html"
    },
    {
      "path": "runtime/node.exe",
      "size": 5,
      "sha256": "bbbb",
      "src": "runtime/win-x64-node.exe.gz",
      "gzip": true,
      "arch": "win-x64"
    }
  ],
  "launcher": {
    "path": "bin/brightledge-epos.exe",
    "size": 3,
    "sha256": "cccc",
    "src": "launcher/brightledge-epos.exe"
  }
})";
  EXPECT_EQ(EncodeManifest(m), want);
}

TEST(Manifest, RoundTripsThroughItsText) {
  Manifest m = shippedShape();
  // Markup characters and a letter outside ASCII, to show that whatever the encoder does with
  // them, decoding undoes it.
  m.Files[3].Path = "a<b>&c \xc3\xa9.js";
  auto back = DecodeManifest(EncodeManifest(m));
  ASSERT_TRUE(back) << back.error().Text();
  // Comparing the two texts covers each encoded field at once; the checks below then look at
  // single values directly.
  EXPECT_EQ(EncodeManifest(*back), EncodeManifest(m));
  ASSERT_EQ(back->Files.size(), m.Files.size());
  EXPECT_EQ(back->Files[3].Path, m.Files[3].Path);
  // Index 91 is the win-x64 runtime and 92 the win-x86 one, straight after the 91 application
  // files.
  EXPECT_TRUE(back->Files[91].Gzip);
  EXPECT_EQ(back->Files[92].Arch, "win-x86");
  EXPECT_EQ(back->Launcher.Src, "launcher/brightledge-epos.exe");
}

TEST(Manifest, LoadGivesItsThreeMessages) {
  const std::string damaged = "the installer's contents list is damaged: ";
  const std::string invalid = "the installer's contents list is not valid";
  // head is raw member text without braces, so a case can leave out, repeat or misspell a key;
  // files is the raw value of the last member.
  auto list = [](const std::string& head, const std::string& files) {
    return "{" + head + R"(,"files":)" + files + "}";
  };
  const std::string oneFile = R"([{"path":"index.html","size":1,"sha256":"x","src":"app/index.html"}])";
  const std::string good = R"("product":"Brightledge EPOS","appVersion":"0.8.2","buildSeq":7,"buildId":"b7")";
  // Cutting the good list to 40 characters ends it inside the "appVersion" key. For the launcher
  // case, insert(1, ...) puts the extra member just behind the opening brace.
  struct Case {
    const char* name;
    std::string text;
    std::string wantPrefix;  // empty: accepted
    // Text the decoding error must contain. Left empty it is found at position 0, so the check
    // passes.
    const char* wantPart = "";
  } cases[] = {
      {"a good list", list(good, oneFile), ""},
      {"unknown keys ignored", list(good + R"(,"signedBy":"ci","x":{})", oneFile), ""},
      {"no appVersion or buildSeq", list(R"("product":"Brightledge EPOS","buildId":"b7")", oneFile), ""},
      {"not JSON", "MANIFEST", damaged},
      {"cut short", list(good, oneFile).substr(0, 40), damaged},
      {"files not a list", list(good, "{}"), damaged, "Manifest.files"},
      {"a size that is text", list(good, R"([{"path":"a","size":"1"}])"), damaged, "Manifest.files[0].size"},
      {"a fractional size", list(good, R"([{"path":"a","size":1.5}])"), damaged, "size"},
      {"gzip not true/false", list(good, R"([{"path":"a","gzip":"yes"}])"), damaged, "gzip"},
      {"buildSeq as text", list(R"("product":"Brightledge EPOS","buildSeq":"7","buildId":"b7")", oneFile), damaged,
       "buildSeq"},
      {"launcher not an object", list(good, oneFile).insert(1, R"("launcher":[],)"), damaged, "launcher"},
      {"a list, not an object", "[1,2]", damaged},
      {"product in other letter case", list(R"("product":"Brightledge Epos","buildId":"b7")", oneFile), invalid},
      {"product with a trailing blank", list(R"("product":"Brightledge EPOS ","buildId":"b7")", oneFile), invalid},
      {"no product", list(R"("buildId":"b7")", oneFile), invalid},
      {"empty files", list(good, "[]"), invalid},
      {"files null", list(good, "null"), invalid},
      {"no files", "{" + good + "}", invalid},
      {"no buildId", list(R"("product":"Brightledge EPOS","buildSeq":7)", oneFile), invalid},
      {"empty buildId", list(R"("product":"Brightledge EPOS","buildId":"")", oneFile), invalid},
  };
  for (const Case& tc : cases) {
    MapTree tree;
    tree.files["MANIFEST.json"] = tc.text;
    auto m = LoadManifest(tree);
    if (tc.wantPrefix.empty()) {
      ASSERT_TRUE(m) << tc.name << ": " << m.error().Text();
      EXPECT_EQ(m->Files.size(), 1u) << tc.name;
      // An accepted list has no error to read, which the rest of the loop needs.
      continue;
    }
    ASSERT_FALSE(m) << tc.name;
    const std::string text = m.error().Text();
    // The "not valid" message stands alone and is compared whole; a "damaged" one carries the
    // decoder's own words behind the prefix, so it is checked in pieces.
    if (tc.wantPrefix == invalid) {
      EXPECT_EQ(text, invalid) << tc.name;
    } else {
      // rfind with start 0 can match only at the very beginning, which makes it a starts-with
      // test.
      EXPECT_EQ(text.rfind(tc.wantPrefix, 0), 0u) << tc.name << ": " << text;
      EXPECT_GT(text.size(), tc.wantPrefix.size()) << tc.name << ": the decoding error follows";
      EXPECT_NE(text.find(tc.wantPart), std::string::npos) << tc.name << ": " << text;
    }
  }
  // Absent optional keys must leave the defaults in place, not merely be accepted.
  MapTree ok;
  ok.files["MANIFEST.json"] = list(R"("product":"Brightledge EPOS","buildId":"b7")", oneFile);
  auto m = LoadManifest(ok);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->AppVersion, "");
  EXPECT_EQ(m->BuildSeq, 0);
}

TEST(Manifest, APayloadWithoutTheListIsMissingIt) {
  testing::ScratchDir dir;
  FolderTree tree(dir.path());
  auto m = LoadManifest(tree);
  ASSERT_FALSE(m);
  // The reason comes from the system, so the expected text is built from the same read made
  // directly.
  auto direct = tree.ReadFile("MANIFEST.json");
  ASSERT_FALSE(direct);
  EXPECT_EQ(m.error().Text(), "the installer is missing its contents list: " + direct.error().Text());
  EXPECT_TRUE(m.error().NotFound()) << "the file-not-found error stays recognisable";
}

// The list has 93 entries: 91 for every machine and two runtimes. A Windows type gets 91 + 1 = 92;
// an unknown or empty type gets the 91 without an Arch.
TEST(Manifest, FilesForPicksTheMachineTypeInOrder) {
  const Manifest m = shippedShape();
  struct Case {
    const char* arch;
    size_t count;
    const char* runtimeSrc;  // nullptr: no runtime entry
  } cases[] = {
      {"win-x86", 92, "runtime/win-x86-node.exe.gz"},
      {"win-x64", 92, "runtime/win-x64-node.exe.gz"},
      {"linux-x64", 91, nullptr},
      {"", 91, nullptr},
  };
  for (const Case& tc : cases) {
    auto files = FilesFor(m, tc.arch);
    ASSERT_EQ(files.size(), tc.count) << tc.arch;
    for (int i = 0; i < 91; ++i) EXPECT_EQ(files[i].Path, m.Files[i].Path) << tc.arch << " keeps the list's order";
    if (tc.runtimeSrc) {
      // The runtimes follow the application files in the list, so the chosen one must come last.
      EXPECT_EQ(files.back().Src, tc.runtimeSrc) << tc.arch;
    }
  }
  EXPECT_EQ(ReleaseID(m), "0.8.2-b2026122002");
}

TEST(Manifest, OpenSrcStreamsPlainAndGzipEntries) {
  // Large enough to take many 8192-byte reads, so the decompressor has to carry on across calls.
  const std::string node = testing::PatternBytes(500000);
  MapTree tree;
  tree.files["app/index.html"] = "<html></html>";
  tree.files["runtime/win-x64-node.exe.gz"] = Gzip(node);
  // The third case asks for win-x86 with the win-x64 source and still gets its bytes: openSrc goes
  // by Src and Gzip, and choosing by Arch is left to FilesFor. The empty sha256 shows that no hash
  // is compared here.
  struct Case {
    FileEntry e;
    std::string want;
  } cases[] = {
      {{"index.html", 13, "", "app/index.html", false, ""}, "<html></html>"},
      {{"runtime/node.exe", 500000, "", "runtime/win-x64-node.exe.gz", true, "win-x64"}, node},
      {{"runtime/node.exe", 500000, "", "runtime/win-x64-node.exe.gz", true, "win-x86"}, node},
  };
  for (const Case& tc : cases) {
    tree.log.clear();
    {
      // r lives in the inner block, so the stream is already destroyed when the log is counted
      // below.
      auto r = openSrc(tree, tc.e);
      ASSERT_TRUE(r) << tc.e.Src << ": " << r.error().Text();
      auto got = ReadToEnd(**r, 8192);
      ASSERT_TRUE(got) << got.error().Text();
      EXPECT_EQ(*got, tc.want) << tc.e.Src;
      (*r)->Close();
      // Closing the returned stream must reach the payload file at once, for the gzip entry
      // through the decompressor's wrapper.
      EXPECT_EQ(tree.log, (std::vector<std::string>{"open " + tc.e.Src, "close " + tc.e.Src}));
      (*r)->Close();
    }
    // A second "close" or a "never closed" entry would make it three.
    EXPECT_EQ(tree.log.size(), 2u) << "closed once, nothing left open";
  }
}

// The gzip header is read while opening, so both bad sources fail before a stream is returned, and
// openSrc has to close the file itself. Otherwise the log would end in "never closed" instead of
// "close".
TEST(Manifest, OpenSrcOfABadGzipEntryClosesTheFile) {
  MapTree tree;
  tree.files["runtime/x.gz"] = "not gzip at all";
  tree.files["runtime/empty.gz"] = "";
  for (const char* src : {"runtime/x.gz", "runtime/empty.gz"}) {
    tree.log.clear();
    auto r = openSrc(tree, {"runtime/node.exe", 1, "", src, true, ""});
    ASSERT_FALSE(r) << src;
    EXPECT_EQ(r.error().Text().rfind("gzip: ", 0), 0u) << r.error().Text();
    EXPECT_EQ(tree.log, (std::vector<std::string>{std::string("open ") + src, std::string("close ") + src}));
  }
  // A plain entry whose source is absent: the tree's own error must come through openSrc still
  // recognisable as not found.
  auto missing = openSrc(tree, {"a", 1, "", "app/none.js", false, ""});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().NotFound());
}

}  // namespace
}  // namespace bl
