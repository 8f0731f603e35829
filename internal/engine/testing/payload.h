// A small but complete payload folder for the engine's tests and the crash driver: the till
// pages, the print bridge with its templates, a gzip-compressed runtime for each machine
// type, the launcher, and the MANIFEST.json that vouches for all of it. Every file's content
// names the version, so two payloads of different versions differ in every file.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "internal/base/atomic.h"
#include "internal/base/path.h"
#include "internal/base/sha256.h"
#include "internal/core/manifest.h"

namespace bl::testing {

struct PayloadFile {
  std::string path;     // in the release folder
  std::string content;  // as installed
  std::string arch;     // empty: every machine
  bool gzip = false;
};

inline std::string Gzip(const std::string& data, int level = Z_BEST_SPEED) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

class TestPayload {
 public:
  std::string version;
  int64_t buildSeq;
  std::vector<PayloadFile> files;
  std::string launcher;
  int gzipLevel = Z_BEST_SPEED;
  // Applied to the contents list as it is written (damage, unsafe names, other build ids).
  std::function<void(Manifest&)> editManifest;

  TestPayload(std::string v = "0.8.2", int64_t seq = 2026122002) : version(std::move(v)), buildSeq(seq) {
    const std::string tag = " v" + version + "\n";
    files = {
        {"assets/logo.svg", "<svg>logo" + tag + "</svg>"},
        {"bridge/bridge.config.example.json",
         "{\n  \"width\": 48,\n  \"_examples\": {\"tcp\": {\"host\": \"10.0.0.5\"}},\n  \"receipt\": {\"type\": "
         "\"file\", \"path\": \"receipts\"},\n  \"drawerKick\": true,\n  \"port\": 8787\n}\n"},
        {"bridge/dojo.config.example.json", "{\"useMock\": true, \"_notes\": \"" + version + "\"}\n"},
        {"bridge/print-bridge.mjs", "// print bridge" + tag},
        {"config.example.js", "window.BL_EPOS_CONFIG = {mode: 'demo'}; //" + tag},
        {"css/app.css", "body { margin: 0 } /*" + tag + "*/"},
        {"index.html", "<!doctype html><title>till</title>" + tag},
        {"js/app.js", "console.log('till" + tag + "');"},
        {"kds.html", "<!doctype html><title>kitchen</title>" + tag},
        {"package.json", "{\"version\": \"" + version + "\"}\n"},
        {"runtime/node.exe", std::string(300, 'x') + "node for x64" + tag, "win-x64", true},
        {"runtime/node.exe", std::string(300, 'y') + "node for x86" + tag, "win-x86", true},
    };
    launcher = "launcher program" + tag;
  }

  std::string buildId() const { return version + "-b" + std::to_string(buildSeq); }

  // Where an entry lies in the payload tree.
  static std::string srcOf(const PayloadFile& f) {
    if (f.gzip) return "runtime/" + f.arch + "-node.exe.gz";
    return "app/" + f.path;
  }

  Manifest manifest() const {
    Manifest m;
    m.Product = kProduct;
    m.AppVersion = version;
    m.BuildSeq = buildSeq;
    m.BuildID = buildId();
    for (const auto& f : files)
      m.Files.push_back(
          {f.path, static_cast<int64_t>(f.content.size()), SHA256Hex(f.content), srcOf(f), f.gzip, f.arch});
    m.Launcher = {"bin/brightledge-epos.exe",
                  static_cast<int64_t>(launcher.size()),
                  SHA256Hex(launcher),
                  "launcher/brightledge-epos.exe",
                  false,
                  ""};
    return m;
  }

  // Writes the payload tree into `dir`; false on a write failure.
  bool writeTo(const std::string& dir) const {
    for (const auto& f : files)
      if (!AtomicWrite(Join(dir, FromSlash(srcOf(f))), f.gzip ? Gzip(f.content, gzipLevel) : f.content)) return false;
    if (!AtomicWrite(Join(dir, "launcher", "brightledge-epos.exe"), launcher)) return false;
    Manifest m = manifest();
    if (editManifest) editManifest(m);
    return AtomicWrite(Join(dir, "MANIFEST.json"), EncodeManifest(m)).has_value();
  }
};

}  // namespace bl::testing
