// The payload the installer carries inside its own executable, read in place.
//
// File layout (appended after the program image by tools/embed-payload.mjs):
//
//   [program image][file data ...][index: compact JSON][trailer: 32 bytes]
//
// A signed program has its certificate table after all that (code signing appends it, with
// up to 7 zero bytes before it for alignment): the trailer is then found just before the
// table that the PE security directory names, so that the payload is embedded first and the
// whole file signed afterwards.
//
// index:   {"files":[{"path":"data/windows/MANIFEST.json","offset":N,"size":M}, ...]}
//          offsets are absolute positions in the file; paths are "/"-separated.
// trailer: 16 bytes magic "BLEPOS-PAYLOAD\x00\x01", then the index's absolute offset and its
//          length, each a little-endian unsigned 64-bit number.
//
// Nothing is unpacked to a temporary folder: every read is a positioned read of the
// executable itself. The index is checked before it is trusted (safe names, no duplicates,
// every range inside the data area), so a damaged or hostile file gives a clear error; the
// contents list's digests then vouch for the bytes themselves.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "internal/base/fstree.h"

namespace bl {

inline constexpr char kPayloadMagic[16] = {'B', 'L', 'E', 'P', 'O', 'S', '-', 'P', 'A', 'Y', 'L', 'O', 'A', 'D', 0, 1};
inline constexpr size_t kPayloadTrailer = 32;

class PayloadArchive : public FileTree {
 public:
  // Opens the archive at the end of `path` (normally the running program's own file).
  static Result<std::shared_ptr<PayloadArchive>> OpenFile(const std::string& path);

  Result<std::string> ReadFile(const std::string& rel) const override;
  Result<ReadCloserPtr> Open(const std::string& rel) const override;

  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    uint64_t offset = 0;
    uint64_t size = 0;
  };
  explicit PayloadArchive(std::string path) : path_(std::move(path)) {}
  Result<const Entry*> find(const std::string& rel) const;

  std::string path_;
  std::map<std::string, Entry> entries_;
};

// The part of a tree below a folder: SubTree(t, "data/windows").ReadFile("MANIFEST.json")
// reads "data/windows/MANIFEST.json" of t.
class SubTree : public FileTree {
 public:
  SubTree(std::shared_ptr<const FileTree> base, std::string prefix);
  Result<std::string> ReadFile(const std::string& rel) const override;
  Result<ReadCloserPtr> Open(const std::string& rel) const override;

 private:
  std::shared_ptr<const FileTree> base_;
  std::string prefix_;
};

}  // namespace bl
