// Files: the only place where the programs open, read, write, flush, rename and close files,
// through the system's own calls (CreateFileW on Windows, open(2) elsewhere). The records, the
// logs, atomic writes, copies, digests and the payload all stand on it, because the standard
// library's streams and file system do not give exactly what they need: flush to disk,
// replace-on-rename, appending without buffering, share modes, handles that children do not
// inherit. Paths are UTF-8; the Windows build converts them with Widen (utf16.h), never
// through the ANSI code page. Errors are "op(path): reason" and keep the system's code, so
// NotFound() works on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/result.h"
#include "internal/base/stream.h"

namespace bl {

// Who else may open a file while we write it (Windows share modes; POSIX has none).
enum class Share {
  // Readers only: nobody writes, renames or deletes it meanwhile (an atomic write's ".tmp").
  kReaders,
  // Everyone: reading, writing, renaming and deleting all go on, so a copy never stands in
  // the way of another program or of a removal running at the same time.
  kAll,
};

// What tells one file from another and a changed file from the same file unchanged: the
// volume and the file's number on it (device and inode), its size, and the times the system
// moves on every write (modification and change times; on Windows the last-write and change
// times, read after the last handle that wrote was closed, as closing moves them). A folder
// renamed around the file changes none of these; replacing the file or writing to it does,
// unless a write of the same size lands within the same tick of the system's clock as the
// one before it.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  int64_t size = -1;
  int64_t modified = 0;  // the system's own units
  int64_t changed = 0;
  bool SameFile(const FileIdentity& o) const { return volume == o.volume && index == o.index; }
  bool operator==(const FileIdentity&) const = default;
};

// One open file. It owns its handle (a HANDLE on Windows, a descriptor elsewhere) and closes
// it when it goes away; the handle is never inherited by child processes unless it is handed
// to one as its output. Moving hands the handle over. One thread at a time, except for ReadAt.
class File final : public ReadCloser {
 public:
  // Opens an existing file for reading. Others may read, write, rename or delete it meanwhile
  // (a reader must never stop a record from being replaced, nor a scan a removal).
  static Result<File> OpenRead(const std::string& path);
  // Opens an existing file for reading and keeps it as it is for as long as it stays open: on
  // Windows nobody may open it for writing meanwhile (renaming and deleting the name stay
  // possible, and this handle keeps reading the same file). POSIX has no such lock; a
  // program's own file, the one use, cannot be written there while it runs.
  static Result<File> OpenHeld(const std::string& path);
  // Creates or truncates a file for writing. `perms` are Unix-style bits for a new file (the
  // umask applies); on Windows only the owner-write bit counts (without it the file is created
  // read-only). An existing read-only file cannot be opened this way.
  static Result<File> Create(const std::string& path, int perms, Share share = Share::kReaders);
  // A file for reading and writing through this handle alone, in `dir` (empty: the system's
  // folder for temporary files): nobody else can open it (it has no name at all where the
  // system allows), and it is gone when it is closed or the program ends.
  static Result<File> CreateScratch(const std::string& dir = {});
  // Gives a scratch file the name `path`, which must not exist yet and must lie on the
  // scratch file's volume, with the permission bits `perms` (as for Create), so that it stays
  // when it is closed; this handle goes on working. Fails without changing anything where
  // that cannot be done (then it stays a scratch file, and a copy is the way).
  Result<void> KeepScratchAs(const std::string& path, int perms);
  // Opens a file for appending, creating it (0644) when missing: every write lands at the end,
  // also those of a child writing through its copy of the handle. Shared with everyone, so
  // people can read a log and it can be set aside while it is open.
  static Result<File> OpenAppend(const std::string& path);

  File() = default;  // no file: every operation fails, closing does nothing
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() override;

  // Reads up to n bytes; 0 at the end of the file (or of a pipe whose writer has gone).
  Result<size_t> Read(char* buf, size_t n) override;
  // Reads up to n bytes at `offset`, whatever was read before, so several threads can read
  // one handle at once; 0 at or past the end. The position that Read goes on from is left
  // unspecified (Windows moves it, POSIX does not): a handle is read one way or the other.
  Result<size_t> ReadAt(uint64_t offset, char* buf, size_t n);
  // Writes all bytes: one system call unless the system accepts fewer bytes.
  Result<void> WriteAll(std::string_view bytes);
  // Flushes the file's data to the disk (FlushFileBuffers / fsync).
  Result<void> Sync();
  // Moves the read and write position to `offset` bytes from the start.
  Result<void> Seek(uint64_t offset);
  // The open file's Unix-style permission bits (0777 mask). Windows has only the read-only
  // attribute: 0444 when it is set, else 0666.
  Result<int> Perms();
  // The open file's size in bytes.
  Result<int64_t> Size();
  // Which file this handle has open, with its size and times now.
  Result<FileIdentity> Identity();
  // Closes the handle and reports what the system said (for a written file a close can
  // fail). Later calls do nothing and succeed.
  Result<void> CloseChecked();
  void Close() override { (void)CloseChecked(); }

  bool IsOpen() const { return h_ != kNone; }
  const std::string& path() const { return path_; }
  // The HANDLE or descriptor, for handing to a child process as its standard output.
  intptr_t Native() const { return h_; }

 private:
  static constexpr intptr_t kNone = -1;
  File(intptr_t h, std::string path) : h_(h), path_(std::move(path)) {}
  intptr_t h_ = kNone;
  std::string path_;
};

// The identity of the file at `path` (links followed), looked up by name now.
Result<FileIdentity> IdentityOf(const std::string& path);

// One attempt to rename `from` to `to`, replacing an existing file at `to` (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING / rename(2)). Files and folders alike.
Result<void> RenameOnce(const std::string& from, const std::string& to);

// The whole file (records, lists, manifests: files that fit in memory).
Result<std::string> ReadAll(const std::string& path);

// The one copy loop: every byte of `src` written to `dst` through a fixed buffer
// (kStreamBuffer), so memory stays the same whatever the size.
Result<void> CopyStream(Reader& src, File& dst);

// Writing a stream out to a file that must survive a power cut (the engine's unpacking of
// release files and its copy of the launcher; CopyFile): creates or truncates `dst` with
// `perms` and `share`, copies every byte of `src` into it, flushes it to stable storage and
// closes it. `src` is closed on every way out. The first error of creating, copying or
// flushing is returned, else the error of closing the file. A failure can leave a partial
// file behind.
// With `later`, the file is not flushed and closed here but handed to `later`, which does
// that together with the others it holds.
class FlushLater;
Result<void> StreamToFile(ReadCloser& src, const std::string& dst, int perms, Share share = Share::kReaders,
                          FlushLater* later = nullptr);

// Written files whose flush to disk can wait until a later write needs them there (a
// backup's copies before its description): flushing many at once lets the system write them
// out together. Holds at most kHeld open files; one more flushes those first.
class FlushLater {
 public:
  static constexpr size_t kHeld = 64;
  FlushLater() = default;
  FlushLater(const FlushLater&) = delete;
  FlushLater& operator=(const FlushLater&) = delete;
  ~FlushLater() { (void)FlushAll(); }

  // Takes over an open written file.
  Result<void> Add(File f);
  // Flushes and closes every file held; the first error of one, in the order they came, is
  // returned. Add gives the error of the flush it made.
  Result<void> FlushAll();

 private:
  std::vector<File> files_;
};

}  // namespace bl
