#include "internal/payload/archive.h"

#include <cstring>

#include "internal/base/file.h"
#include "internal/base/fsutil.h"
#include "internal/base/json.h"
#include "internal/base/path.h"

namespace bl {

namespace {

uint64_t le64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

Error notFound(const std::string& rel) {
  return Error::FromCode(std::make_error_code(std::errc::no_such_file_or_directory), "open " + rel);
}

// Reads exactly n bytes at `offset`; false when the file ends first or cannot be read.
bool readAt(File& f, uint64_t offset, char* buf, size_t n) {
  if (!f.Seek(offset)) return false;
  while (n > 0) {
    auto got = f.Read(buf, n);
    if (!got || *got == 0) return false;
    buf += *got;
    n -= *got;
  }
  return true;
}

// One entry's bytes, read from the archive file with a handle of its own so that streams
// opened from several threads never share a file position.
class RangeReader : public ReadCloser {
 public:
  RangeReader(File f, uint64_t left) : f_(std::move(f)), left_(left) {}
  Result<size_t> Read(char* buf, size_t n) override {
    if (!f_.IsOpen()) return Fail("read from a closed payload entry");
    if (left_ == 0) return size_t{0};
    size_t want = n < left_ ? n : static_cast<size_t>(left_);
    auto got = f_.Read(buf, want);
    if (!got || *got == 0) return Fail("payload entry ends early: the installer file is cut short");
    left_ -= *got;
    return *got;
  }
  void Close() override { f_.Close(); }

 private:
  File f_;
  uint64_t left_;
};

uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool trailerAt(File& f, uint64_t end, unsigned char (&trailer)[kPayloadTrailer]) {
  return end >= kPayloadTrailer && readAt(f, end - kPayloadTrailer, reinterpret_cast<char*>(trailer), kPayloadTrailer) &&
         std::memcmp(trailer, kPayloadMagic, sizeof kPayloadMagic) == 0;
}

// Where a signed program's certificate table begins: the file offset that the security entry
// of its PE data directory names (0 when the file is no PE image or is not signed). Code
// signing appends the table after everything else in the file, so the payload's trailer then
// stands just before it.
uint64_t certificateTable(File& f, uint64_t fileSize) {
  unsigned char mz[64];
  if (fileSize < sizeof mz || !readAt(f, 0, reinterpret_cast<char*>(mz), sizeof mz) || mz[0] != 'M' || mz[1] != 'Z')
    return 0;
  const uint64_t pe = le32(mz + 0x3c);
  // The PE signature, the 20-byte file header and the optional header up to the end of its
  // fifth data-directory entry (at most 112 + 5 * 8 bytes, for PE32+).
  unsigned char h[4 + 20 + 112 + 5 * 8];
  if (pe > fileSize || fileSize - pe < sizeof h || !readAt(f, pe, reinterpret_cast<char*>(h), sizeof h)) return 0;
  if (std::memcmp(h, "PE\0\0", 4) != 0) return 0;
  const unsigned char* opt = h + 24;
  const unsigned magic = opt[0] | opt[1] << 8;
  size_t countAt = 0, dirs = 0;
  if (magic == 0x10b) countAt = 92, dirs = 96;        // PE32
  else if (magic == 0x20b) countAt = 108, dirs = 112;  // PE32+
  else return 0;
  if (le32(opt + countAt) < 5) return 0;
  const uint64_t at = le32(opt + dirs + 4 * 8), size = le32(opt + dirs + 4 * 8 + 4);
  if (at == 0 || size == 0 || at > fileSize || size > fileSize - at) return 0;
  return at;
}

// The end of the payload: the file's end, or for a signed program the start of its
// certificate table less the zero bytes that align the table to 8 bytes. 0 when no trailer
// stands at either place.
uint64_t payloadEnd(File& f, uint64_t fileSize, unsigned char (&trailer)[kPayloadTrailer]) {
  if (trailerAt(f, fileSize, trailer)) return fileSize;
  const uint64_t cert = certificateTable(f, fileSize);
  if (cert < kPayloadTrailer) return 0;
  for (uint64_t end = cert; end + 8 > cert && end >= kPayloadTrailer; --end) {
    if (trailerAt(f, end, trailer)) return end;
    char pad = 1;
    if (!readAt(f, end - 1, &pad, 1) || pad != 0) return 0;
  }
  return 0;
}

// The archive file opened for reading; the error names it as the archive's errors always have.
Result<File> openArchive(const std::string& path) {
  auto f = File::OpenRead(path);
  if (!f) return Fail(Error::FromCode(f.error().Code(), "open " + path));
  return f;
}

}  // namespace

Result<std::shared_ptr<PayloadArchive>> PayloadArchive::OpenFile(const std::string& path) {
  auto fail = [&](const std::string& why) { return Fail("payload of " + path + ": " + why); };
  auto f = openArchive(path);
  if (!f) return Fail(f.error());
  auto size = f->Size();
  if (!size) return Fail(Error::FromCode(size.error().Code(), "open " + path));
  const uint64_t fileSize = uint64_t(*size);
  if (fileSize < kPayloadTrailer) return fail("no payload attached");

  unsigned char trailer[kPayloadTrailer];
  const uint64_t end = payloadEnd(*f, fileSize, trailer);
  if (end == 0) return fail("no payload attached");
  uint64_t indexOffset = le64(trailer + 16), indexLen = le64(trailer + 24);
  uint64_t dataEnd = end - kPayloadTrailer;
  if (indexOffset > dataEnd || indexLen > dataEnd - indexOffset || indexLen > (64u << 20))
    return fail("the index lies outside the file");

  std::string index(static_cast<size_t>(indexLen), '\0');
  if (!readAt(*f, indexOffset, index.data(), index.size())) return fail("cannot read the index");
  auto j = ParseJSON(index);
  if (!j) return fail("the index is damaged: " + j.error().Text());
  const Json* files = j->is_object() && j->contains("files") ? &(*j)["files"] : nullptr;
  if (!files || !files->is_array()) return fail("the index has no file list");

  std::shared_ptr<PayloadArchive> a(new PayloadArchive(path));
  for (const Json& item : *files) {
    std::string name;
    int64_t offset = -1, size = -1;
    Decoder d(item, "payload entry");
    d.Str("path", name).Int64("offset", offset).Int64("size", size);
    if (!d.ok()) return fail(d.Done().error().Text());
    if (auto s = SafeRel(name); !s) return fail(s.error().Text());
    // Entries must lie in the data area, before the index.
    if (offset < 0 || size < 0 || uint64_t(offset) > indexOffset || uint64_t(size) > indexOffset - uint64_t(offset))
      return fail("entry " + Quote(name) + " lies outside the payload");
    if (!a->entries_.emplace(name, Entry{uint64_t(offset), uint64_t(size)}).second)
      return fail("entry " + Quote(name) + " appears twice");
  }
  return a;
}

Result<const PayloadArchive::Entry*> PayloadArchive::find(const std::string& rel) const {
  auto it = entries_.find(rel);
  if (it == entries_.end()) return Fail(notFound(rel));
  return &it->second;
}

Result<std::string> PayloadArchive::ReadFile(const std::string& rel) const {
  auto r = Open(rel);
  if (!r) return Fail(r.error());
  std::string out;
  out.resize(static_cast<size_t>(entries_.at(rel).size));
  size_t have = 0;
  while (have < out.size()) {
    auto n = (*r)->Read(out.data() + have, out.size() - have);
    if (!n) return Fail(n.error().Wrap("read " + rel));
    if (*n == 0) break;
    have += *n;
  }
  out.resize(have);
  return out;
}

Result<ReadCloserPtr> PayloadArchive::Open(const std::string& rel) const {
  auto e = find(rel);
  if (!e) return Fail(e.error());
  auto f = openArchive(path_);
  if (!f) return Fail(f.error());
  if (!f->Seek((*e)->offset)) return Fail("seek in " + path_ + " failed");
  return ReadCloserPtr(std::make_unique<RangeReader>(std::move(*f), (*e)->size));
}

SubTree::SubTree(std::shared_ptr<const FileTree> base, std::string prefix)
    : base_(std::move(base)), prefix_(std::move(prefix)) {
  while (!prefix_.empty() && prefix_.back() == '/') prefix_.pop_back();
}

Result<std::string> SubTree::ReadFile(const std::string& rel) const {
  return base_->ReadFile(prefix_.empty() ? rel : prefix_ + "/" + rel);
}

Result<ReadCloserPtr> SubTree::Open(const std::string& rel) const {
  return base_->Open(prefix_.empty() ? rel : prefix_ + "/" + rel);
}

}  // namespace bl
