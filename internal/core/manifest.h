// The contents list MANIFEST.json (and, in the same shape, each release's RELEASE.json).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/base/fstree.h"
#include "internal/base/json.h"
#include "internal/base/result.h"
#include "internal/base/stream.h"

namespace bl {

struct FileEntry {
  std::string Path;    // "path": "/"-separated, relative to the release (launcher: to the root)
  int64_t Size = 0;    // "size": bytes as installed
  std::string SHA256;  // "sha256": of the file as installed
  std::string Src;     // "src": where it lies in the payload tree
  bool Gzip = false;   // "gzip": left out when false
  std::string Arch;    // "arch": left out when empty; empty = every machine
};

struct Manifest {
  std::string Product;     // must be exactly "Brightledge EPOS"
  std::string AppVersion;
  int64_t BuildSeq = 0;
  std::string BuildID;     // must not be empty
  std::vector<FileEntry> Files;  // must not be empty
  FileEntry Launcher;
};

inline constexpr const char* kProduct = "Brightledge EPOS";

// Reads MANIFEST.json from the tree's root. Errors: "the installer is missing its contents
// list: %w", "the installer's contents list is damaged: %w", "the installer's contents list
// is not valid".
Result<Manifest> LoadManifest(const FileTree& fs);

// Decoding and encoding without LoadManifest's checks (RELEASE.json, update archives).
Result<Manifest> DecodeManifest(std::string_view text);
std::string EncodeManifest(const Manifest& m);  // indented, no final line break

// The release id: BuildID unchanged.
std::string ReleaseID(const Manifest& m);
// Entries of Files, in order, whose Arch is empty or equals `arch`.
std::vector<FileEntry> FilesFor(const Manifest& m, const std::string& arch);

// Opens the entry's src in the tree; a gzip entry is decompressed on the way (the header is
// read at once, so a bad header fails here). Closing the gzip reader closes the
// decompressor first, then the payload file.
Result<ReadCloserPtr> openSrc(const FileTree& fs, const FileEntry& e);

}  // namespace bl
