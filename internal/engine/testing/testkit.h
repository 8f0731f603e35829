// The installer engine's test bench: a scratch install root, payload folders, the fake
// platform with its probes, a recording UI, options with short durations, and helpers to
// look at what a run left behind.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/base/fsutil.h"
#include "internal/base/path.h"
#include "internal/engine/install.h"
#include "internal/engine/testing/fake_platform.h"
#include "internal/engine/testing/payload.h"
#include "tests/support/scratch.h"
#include "tests/support/std_path.h"

namespace bl::testing {

class RecordingUI : public engine::UI {
 public:
  std::vector<std::string> events;  // "STEP 1/9 title", "DETAIL text", "WARN text"
  void Step(int n, int total, const std::string& title) override {
    events.push_back("STEP " + std::to_string(n) + "/" + std::to_string(total) + " " + title);
  }
  void Detail(const std::string& text) override { events.push_back("DETAIL " + text); }
  void Warn(const std::string& text) override { events.push_back("WARN " + text); }
  std::vector<std::string> steps() const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.rfind("STEP ", 0) == 0) out.push_back(e);
    return out;
  }
  bool has(const std::string& event) const {
    for (const auto& e : events)
      if (e == event) return true;
    return false;
  }
};

// A read-only stream over bytes held in memory.
class StringReader : public ReadCloser {
 public:
  explicit StringReader(std::string s) : s_(std::move(s)) {}
  Result<size_t> Read(char* buf, size_t n) override {
    n = std::min(n, s_.size() - at_);
    std::copy_n(s_.data() + at_, n, buf);
    at_ += n;
    return n;
  }
  void Close() override {}

 private:
  std::string s_;
  size_t at_ = 0;
};

// A payload tree that counts its openings and can serve other bytes from the n-th opening of
// a file on: the payload check of step 1 then sees the good file and a later step the bad one.
class ScriptedTree : public FileTree {
 public:
  explicit ScriptedTree(const FileTree& inner) : inner_(inner) {}
  void replaceFrom(const std::string& rel, int nth, std::string bytes) { swaps_[rel] = {nth, std::move(bytes)}; }
  int opens(const std::string& rel) const {
    auto it = opens_.find(rel);
    return it == opens_.end() ? 0 : it->second;
  }
  int totalOpens() const {
    int n = 0;
    for (const auto& [k, v] : opens_) n += v;
    return n;
  }
  Result<std::string> ReadFile(const std::string& rel) const override { return inner_.ReadFile(rel); }
  Result<ReadCloserPtr> Open(const std::string& rel) const override {
    int n = ++opens_[rel];
    if (auto it = swaps_.find(rel); it != swaps_.end() && n >= it->second.first)
      return ReadCloserPtr(std::make_unique<StringReader>(it->second.second));
    return inner_.Open(rel);
  }

 private:
  const FileTree& inner_;
  std::map<std::string, std::pair<int, std::string>> swaps_;
  mutable std::map<std::string, int> opens_;
};

// Every file under a folder: relative "/" path -> bytes.
using Tree = std::map<std::string, std::string>;

inline Tree Snapshot(const std::string& dir, const std::vector<std::string>& skipTop = {}) {
  namespace fs = std::filesystem;
  Tree t;
  std::error_code ec;
  if (!fs::is_directory(ToPath(dir), ec)) return t;
  for (auto it = fs::recursive_directory_iterator(ToPath(dir), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string rel = ToSlash(FromPath(it->path().lexically_relative(ToPath(dir))));
    std::string top = rel.substr(0, rel.find('/'));
    bool skip = false;
    for (const auto& s : skipTop) skip = skip || top == s;
    if (skip) {
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec))
      t[rel] = ReadFile(FromPath(it->path()));
    else if (it->is_directory(ec))
      t[rel + "/"] = "";  // folders count too: a run that only looks must not create one
  }
  return t;
}

// Equal trees, or the paths in which they differ.
inline ::testing::AssertionResult SameTree(const Tree& want, const Tree& got) {
  std::string diff;
  for (const auto& [k, v] : want) {
    auto it = got.find(k);
    if (it == got.end())
      diff += "\n  missing: " + k;
    else if (it->second != v)
      diff += "\n  differs: " + k;
  }
  for (const auto& [k, v] : got)
    if (!want.count(k)) diff += "\n  extra: " + k;
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "trees differ:" << diff;
}

inline std::vector<std::string> Names(const std::string& dir) {
  auto n = ListDir(dir);
  return n ? *n : std::vector<std::string>{};
}

class EngineTest : public ::testing::Test {
 protected:
  ScratchDir tmp;
  std::string root = tmp / "root";
  FakePlatform plat;
  RecordingUI ui;
  Layout layout{root};
  int stamps = 0;  // the n-th run's stamp is 20261223-0100nn

  // The payload folder of `p`, written once per build id.
  const FileTree& payload(const TestPayload& p) {
    auto& slot = trees_[p.buildId()];
    if (!slot) {
      std::string dir = tmp / ("payload-" + p.buildId());
      EXPECT_TRUE(p.writeTo(dir));
      slot = std::make_unique<FolderTree>(dir);
    }
    return *slot;
  }
  std::string payloadDir(const TestPayload& p) {
    payload(p);
    return tmp / ("payload-" + p.buildId());
  }

  // Options for a run on `root` (which a test may have pointed elsewhere) with short durations.
  engine::Options options(const FileTree& fs) {
    layout = Layout{root};
    engine::Options o;
    o.FS = &fs;
    o.Platform = &plat;
    o.Root = root;
    o.UI = &ui;
    // 40 lock tests and 20 port tests, a millisecond apart.
    o.timing.lockWait = std::chrono::milliseconds(40);
    o.timing.lockPollEvery = std::chrono::milliseconds(1);
    o.timing.afterKill = std::chrono::milliseconds(1);
    o.timing.portWait = std::chrono::milliseconds(20);
    o.timing.portPollEvery = std::chrono::milliseconds(1);
    o.timing.stampPollEvery = std::chrono::milliseconds(1);
    o.timing.renames.attempts = 2;
    o.timing.renames.delay = std::chrono::milliseconds(1);
    o.timing.removals.delay = std::chrono::milliseconds(1);
    o.probes = plat.probes();
    o.probes.runStamp = [this] {
      char s[32];
      std::snprintf(s, sizeof s, "20261223-01%04d", ++stamps);
      return std::string(s);
    };
    return o;
  }

  engine::Result install(const TestPayload& p, const std::function<void(engine::Options&)>& tweak = {}) {
    engine::Options o = options(payload(p));
    if (tweak) tweak(o);
    return engine::Install({}, o);
  }

  // Installs `p` as the version in force, then forgets what that run did.
  void installed(const TestPayload& p) {
    auto r = install(p);
    ASSERT_TRUE(r.OK) << r.Plain;
    plat.forget();
    ui.events.clear();
  }

  std::string logText() { return ReadFile(layout.InstallLog()); }
  // The install log's lines without their time stamps.
  std::vector<std::string> logLines() {
    std::vector<std::string> out;
    std::string text = logText();
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      out.push_back(line.size() > 21 ? line.substr(21) : line);  // "YYYY-MM-DD hh:mm:ss  "
      at = end + 2;
    }
    return out;
  }
  bool logHas(const std::string& line) {
    for (const auto& l : logLines())
      if (l == line) return true;
    return false;
  }
  bool logHasPrefix(const std::string& prefix) {
    for (const auto& l : logLines())
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }

  std::string rel(const std::string& r) { return Join(root, FromSlash(r)); }

 private:
  std::map<std::string, std::unique_ptr<FolderTree>> trees_;
};

}  // namespace bl::testing
