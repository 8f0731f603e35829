// The file primitives' POSIX side: permission bits, special files, descriptors.
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "internal/base/fsutil.h"
#include "internal/base/testing/folder_link.h"
#include "tests/support/scratch.h"

namespace bl {

// Covers what only a POSIX system can show: exact permission bits, leaked descriptors, and pipes
// and sockets inside a tree. The link maker stands outside the unnamed namespace so that the
// shared tests can call it as well; it reports a failure as the reason text, which makes those
// tests skip.
FolderLink MakeFolderLink(const std::string& target, const std::string& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) return FolderLink(std::string("symlink: ") + std::strerror(errno));
  return FolderLink();
}

namespace {

using testing::ScratchDir;
using testing::WriteFile;

int modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// The count includes ".", ".." and the descriptor that reads the folder itself, so only the
// difference between two calls means anything.
int openDescriptors() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/fd")) {
    while (::readdir(d)) ++n;
    ::closedir(d);
  }
  return n;
}

TEST(CopyFilePosix, KeepsThePermissionBitsAndAddsOwnerWrite) {
  ScratchDir d;
  // The umask is cleared from the mode of every new file and belongs to the whole process, so it
  // is fixed for the table and put back afterwards. Owner-write is then the only difference: 0444
  // | 0200 gives 0644.
  const mode_t old = ::umask(022);
  struct Case {
    int src;
    int copy;
  } cases[] = {{0755, 0755}, {0644, 0644}, {0600, 0600}, {0444, 0644}, {0500, 0700}};
  for (const auto& c : cases) {
    WriteFile(d / "src", "#!/bin/sh\n");
    ASSERT_EQ(::chmod((d / "src").c_str(), c.src), 0);
    ASSERT_TRUE(CopyFile(d / "src", d / "copy"));
    EXPECT_EQ(modeOf(d / "copy"), c.copy) << std::oct << c.src;
    // A mode passed at creation has no effect on an existing file, so each case starts without a
    // copy.
    ASSERT_EQ(::unlink((d / "copy").c_str()), 0);
  }
  ::umask(old);
}

TEST(CopyFilePosix, ClosesEveryDescriptor) {
  ScratchDir d;
  WriteFile(d / "src", "x");
  ASSERT_TRUE(MkdirAll(d / "folder"));
  const int before = openDescriptors();
  EXPECT_TRUE(CopyFile(d / "src", d / "ok"));
  EXPECT_FALSE(CopyFile(d / "src", d / "folder"));
  EXPECT_FALSE(CopyFile(d / "folder", d / "from-a-folder"));
  EXPECT_FALSE(CopyFile(d / "absent", d / "x"));
  EXPECT_EQ(openDescriptors(), before);
}

TEST(CopyTreePosix, SkipsLinksPipesAndSockets) {
  ScratchDir d;
  WriteFile(d / "src/a.txt", "1");
  WriteFile(d / "outside.txt", "2");
  ASSERT_EQ(::symlink((d / "outside.txt").c_str(), (d / "src/file-link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (d / "src/broken-link").c_str()), 0);
  // A pipe would block a copy that opened it.
  ASSERT_EQ(::mkfifo((d / "src/pipe").c_str(), 0644), 0);
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock = d / "src/sock";
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  // Binding creates the socket's entry in the folder, and closing the descriptor does not remove
  // it, so the walk meets it.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(s);

  auto r = CopyTree(d / "src", d / "dst");
  ASSERT_FALSE(r.err) << r.err->Text();
  EXPECT_EQ(r.copied, std::vector<std::string>{"a.txt"});
  // Listing names also reveals a copied broken link, which Exists would follow and call absent.
  EXPECT_EQ(ListDir(d / "dst").value_or(std::vector<std::string>{}), std::vector<std::string>{"a.txt"});
}

}  // namespace
}  // namespace bl
