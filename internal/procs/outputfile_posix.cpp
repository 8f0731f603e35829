#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "internal/procs/subprocess.h"

namespace bl {

Result<std::unique_ptr<OutputFile>> OutputFile::OpenAppend(const std::string& path) {
  // O_APPEND: every write lands at the current end, also the child's through its copy.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(Error::Last("open(" + path + ")"));
  return std::unique_ptr<OutputFile>(new OutputFile(fd));
}

OutputFile::~OutputFile() { close(static_cast<int>(h_)); }

void OutputFile::Write(std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  // One write for the whole text; a short write (a full disk) is continued.
  while (left > 0) {
    ssize_t n = write(static_cast<int>(h_), p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace bl
