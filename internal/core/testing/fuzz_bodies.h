// What each fuzz target does with one input, shared by the libFuzzer programs
// (testing/fuzz/*.cpp, built by scripts/fuzz) and the unit test that replays the kept cases
// (fuzz_replay_test.cpp). Each body returns an empty string when the input was handled as
// the contracts say, else what went wrong; crashes and sanitizer reports speak for
// themselves.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/fsutil.h"
#include "internal/base/gzip.h"
#include "internal/base/json.h"
#include "internal/base/path.h"
#include "internal/core/manifest.h"
#include "internal/core/records.h"

namespace bl::fuzz {

// Every fuzz target by name: the folder names under tests/fuzz-corpus and
// tests/fuzz-regressions.
inline const std::vector<std::string>& Targets() {
  static const std::vector<std::string> t = {"records", "manifest", "saferel", "gzip"};
  return t;
}

namespace detail {

// A tree holding MANIFEST.json only.
class OneFileTree : public FileTree {
 public:
  explicit OneFileTree(std::string_view text) : text_(text) {}
  Result<std::string> ReadFile(const std::string& rel) const override {
    if (rel != "MANIFEST.json") return Fail(Error::New("open(" + rel + "): not in the tree"));
    return text_;
  }
  Result<ReadCloserPtr> Open(const std::string& rel) const override {
    return Fail(Error::New("open(" + rel + "): not in the tree"));
  }

 private:
  std::string text_;
};

class BytesReader : public Reader {
 public:
  explicit BytesReader(std::string_view b) : b_(b) {}
  Result<size_t> Read(char* buf, size_t n) override {
    size_t k = std::min(n, b_.size());
    std::copy_n(b_.data(), k, buf);
    b_.remove_prefix(k);
    return k;
  }

 private:
  std::string_view b_;
};

// Every member read through the generic decoder in every way a record reader might (the
// journal and hand-over files read their fields like this).
inline void decodeEveryWay(const Json& j, int depth) {
  if (depth > 4 || !j.is_object()) return;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string key = it.key();
    std::string s;
    int64_t i64 = 0;
    int32_t i32 = 0;
    bool b = false;
    Decoder(j).Str(key.c_str(), s);
    Decoder(j).Int64(key.c_str(), i64);
    Decoder(j).Int32(key.c_str(), i32);
    Decoder(j).Bool(key.c_str(), b);
    Decoder d(j);
    if (const Json* m = d.Member(key.c_str())) {
      decodeEveryWay(*m, depth + 1);
      if (m->is_array())
        for (const Json& e : *m) decodeEveryWay(e, depth + 1);
    }
  }
}

}  // namespace detail

// The record decoders: whatever they accept must encode and decode back to the same record.
inline std::string Records(std::string_view data) {
  auto j = ParseJSON(data);
  if (!j) return {};
  const std::string compact = DumpCompact(*j);
  if (!ParseJSON(compact)) return "DumpCompact wrote text that does not parse: " + compact;
  if (!ParseJSON(DumpIndented(*j))) return "DumpIndented wrote text that does not parse";
  detail::decodeEveryWay(*j, 0);

  if (auto c = CurrentFromJson(*j)) {
    if (c->Release.empty()) return "a Current with an empty release was accepted";
    auto back = ParseJSON(DumpIndented(CurrentJson(*c)));
    if (!back) return "an encoded Current does not parse";
    auto c2 = CurrentFromJson(*back);
    if (!c2 || c2->Release != c->Release || c2->AppVersion != c->AppVersion || c2->BuildSeq != c->BuildSeq ||
        c2->Previous != c->Previous || c2->InstalledAt != c->InstalledAt)
      return "Current does not survive encoding";
  }
  if (auto s = StateFromJson(*j)) {
    auto back = ParseJSON(DumpIndented(StateJson(*s)));
    auto s2 = back ? StateFromJson(*back) : Result<State>(Fail("does not parse"));
    if (!s2 || s2->Port != s->Port || s2->ChromeProfile != s->ChromeProfile || s2->FromLegacy != s->FromLegacy)
      return "State does not survive encoding";
  }
  if (auto s = StatusFromJson(*j)) {
    auto back = ParseJSON(EncodeStatus(*s));
    auto s2 = back ? StatusFromJson(*back) : Result<Status>(Fail("does not parse"));
    if (!s2 || s2->Release != s->Release || s2->SupPID != s->SupPID || s2->BridgePID != s->BridgePID ||
        s2->Port != s->Port || s2->StartedAt != s->StartedAt)
      return "Status does not survive encoding";
  }
  return {};
}

// LoadManifest and DecodeManifest: one of the three messages or a valid list; whatever
// decodes encodes and decodes back to the same text.
inline std::string Manifests(std::string_view data) {
  auto m = DecodeManifest(data);
  if (m) {
    const std::string text = EncodeManifest(*m);
    auto back = DecodeManifest(text);
    if (!back) return "an encoded manifest does not decode: " + back.error().Text();
    if (EncodeManifest(*back) != text) return "a manifest does not survive encoding";
    for (const char* arch : {"win-x64", "win-x86"}) {
      auto files = FilesFor(*m, arch);
      if (files.size() > m->Files.size()) return "FilesFor gave more entries than the list has";
      for (const FileEntry& e : files)
        if (!e.Arch.empty() && e.Arch != arch) return "FilesFor gave another machine's entry";
    }
  }
  auto loaded = LoadManifest(detail::OneFileTree(data));
  if (loaded) {
    if (loaded->Product != kProduct || loaded->BuildID.empty() || loaded->Files.empty())
      return "LoadManifest accepted an invalid list";
    if (!m) return "LoadManifest accepted what DecodeManifest refused";
  } else {
    const std::string t = loaded.error().Text();
    const bool known = t == "the installer's contents list is not valid" ||
                       t.rfind("the installer's contents list is damaged: ", 0) == 0;
    if (!known) return "LoadManifest gave an unexpected message: " + t;
  }
  return {};
}

// SafeRel: what it accepts stays inside any base; what it refuses gets its message.
inline std::string SafeRelative(std::string_view data) {
  const std::string rel(data);
  auto r = SafeRel(rel);
  if (!r) {
    if (r.error().Text() != "unsafe path " + Quote(rel)) return "unexpected message: " + r.error().Text();
    return {};
  }
  if (rel.empty() || rel.front() == '/' || rel.find('\\') != std::string::npos) return "accepted " + Quote(rel);
  size_t i = 0;
  for (;;) {
    size_t j = rel.find('/', i);
    std::string_view e(rel.data() + i, (j == std::string::npos ? rel.size() : j) - i);
    if (e.empty() || e == "." || e == "..") return "accepted the element " + Quote(e) + " of " + Quote(rel);
    if (j == std::string::npos) break;
    i = j + 1;
  }
  const std::string base = PathSep() == '\\' ? "C:\\Brightledge\\EPOS\\releases\\r1" : "/srv/till/releases/r1";
  // Lexically below the base once joined and cleaned. (IsUnder is stricter on purpose: it
  // also refuses children whose names begin with "..", which SafeRel lets through.)
  const std::string joined = Join(base, FromSlash(rel));
  if (joined.rfind(base + PathSep(), 0) != 0 || joined.size() <= base.size() + 1)
    return "accepted " + Quote(rel) + ", which leaves its base";
  return {};
}

// The payload decompressor: any bytes give data or an error, never a crash or a hang.
inline std::string GzipStream(std::string_view data) {
  detail::BytesReader src(data);
  auto gz = GzipReader::Open(src);
  if (!gz) return {};
  std::string buf(64 * 1024, '\0');
  size_t total = 0;
  for (;;) {
    auto n = (*gz)->Read(buf.data(), buf.size());
    if (!n) {
      if ((*gz)->Read(buf.data(), buf.size())) return "an error did not repeat";
      return {};
    }
    if (*n == 0) return {};
    total += *n;
    if (total > (64u << 20)) return {};  // a bomb is not a fault here; stop reading it
  }
}

// The body of a target by name.
inline std::string Run(const std::string& target, std::string_view data) {
  if (target == "records") return Records(data);
  if (target == "manifest") return Manifests(data);
  if (target == "saferel") return SafeRelative(data);
  if (target == "gzip") return GzipStream(data);
  return "no fuzz target " + target;
}

}  // namespace bl::fuzz
