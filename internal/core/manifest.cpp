/*
 * Converts the contents list between text and Manifest and opens the payload files it names.
 * DecodeManifest checks JSON shape and types only; LoadManifest reads the list from the tree,
 * decodes it and then refuses a wrong product, an empty build id or an empty file list. FilesFor
 * narrows the entries to one machine type, and openSrc streams an entry's bytes as installed,
 * without comparing them with Size or SHA256.
 */
#include "internal/core/manifest.h"

#include "internal/base/gzip.h"

namespace bl {

namespace {

// Keys come out in the order assigned here. gzip and arch are left out at their defaults, which
// FileEntry supplies again on decoding.
Json entryJson(const FileEntry& e) {
  Json j = Json::object();
  j["path"] = e.Path;
  j["size"] = e.Size;
  j["sha256"] = e.SHA256;
  j["src"] = e.Src;
  if (e.Gzip) j["gzip"] = true;
  if (!e.Arch.empty()) j["arch"] = e.Arch;
  return j;
}

Result<FileEntry> entryFromJson(const Json& j, const std::string& where) {
  FileEntry e;
  Decoder d(j, where);
  d.Str("path", e.Path)
      .Int64("size", e.Size)
      .Str("sha256", e.SHA256)
      .Str("src", e.Src)
      .Bool("gzip", e.Gzip)
      .Str("arch", e.Arch);
  // The chain above runs on without checks; a wrong type in it surfaces here, located by where, as
  // in "Manifest.files[0].size".
  if (auto r = d.Done(); !r) return Fail(r.error());
  return e;
}

}  // namespace

Result<Manifest> DecodeManifest(std::string_view text) {
  auto j = ParseJSON(text);
  if (!j) return Fail(j.error());
  Manifest m;
  Decoder d(*j, "Manifest");
  d.Str("product", m.Product).Str("appVersion", m.AppVersion).Int64("buildSeq", m.BuildSeq).Str("buildId", m.BuildID);
  // A missing or null member gives a null pointer and is no error here: Files stays empty and
  // Launcher keeps its defaults.
  const Json* files = d.Member("files");
  const Json* launcher = d.Member("launcher");
  if (auto r = d.Done(); !r) return Fail(r.error());
  if (files) {
    if (!files->is_array()) return Fail("cannot read " + std::string(files->type_name()) + " into Manifest.files of type array");
    m.Files.reserve(files->size());
    for (size_t i = 0; i < files->size(); ++i) {
      auto e = entryFromJson((*files)[i], "Manifest.files[" + std::to_string(i) + "]");
      if (!e) return Fail(e.error());
      m.Files.push_back(std::move(*e));
    }
  }
  if (launcher) {
    auto e = entryFromJson(*launcher, "Manifest.launcher");
    if (!e) return Fail(e.error());
    m.Launcher = std::move(*e);
  }
  return m;
}

std::string EncodeManifest(const Manifest& m) {
  Json j = Json::object();
  j["product"] = m.Product;
  j["appVersion"] = m.AppVersion;
  j["buildSeq"] = m.BuildSeq;
  j["buildId"] = m.BuildID;
  Json files = Json::array();
  for (const FileEntry& e : m.Files) files.push_back(entryJson(e));
  j["files"] = std::move(files);
  j["launcher"] = entryJson(m.Launcher);
  return DumpIndented(j);
}

Result<Manifest> LoadManifest(const FileTree& fs) {
  auto text = fs.ReadFile("MANIFEST.json");
  if (!text) return Fail(text.error().Wrap("the installer is missing its contents list"));
  auto m = DecodeManifest(*text);
  if (!m) return Fail(m.error().Wrap("the installer's contents list is damaged"));
  // Exactly the product name: a list of another product, or one edited by hand into a near
  // match, is not ours to install.
  if (m->Product != kProduct || m->BuildID.empty() || m->Files.empty())
    return Fail("the installer's contents list is not valid");
  return m;
}

std::string ReleaseID(const Manifest& m) { return m.BuildID; }

std::vector<FileEntry> FilesFor(const Manifest& m, const std::string& arch) {
  std::vector<FileEntry> out;
  for (const FileEntry& e : m.Files)
    if (e.Arch.empty() || e.Arch == arch) out.push_back(e);
  return out;
}

Result<ReadCloserPtr> openSrc(const FileTree& fs, const FileEntry& e) {
  auto file = fs.Open(e.Src);
  if (!file) return Fail(file.error());
  if (!e.Gzip) return file;
  // The decompressor reads the file by reference, so the file is closed by hand on failure and has
  // to outlive the decompressor on success.
  auto gz = GzipReader::Open(**file);
  if (!gz) {
    (*file)->Close();
    return Fail(gz.error());
  }
  // Taken before the move below empties gz; the object itself stays where it is, so the pointer
  // remains good.
  Reader* reader = gz->get();
  std::vector<ReadCloserPtr> closers;
  closers.push_back(std::move(*gz));    // the decompressor first,
  closers.push_back(std::move(*file));  // then the payload file it reads
  return ReadCloserPtr(std::make_unique<readCloser>(reader, std::move(closers)));
}

}  // namespace bl
