/*
 * Turns the numbered folders of /proc into process entries. Listing all of them and checking one
 * both go through readProc, which fails only when comm cannot be opened. A command line that
 * cannot be opened just leaves the arguments empty, and ProcessAlive then answers false.
 */
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "internal/base/path.h"
#include "internal/plat/posix_proclist.h"

namespace bl {

namespace {

bool slurp(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

// Each NUL ends an argument, so "sh\0-c\0" gives two entries and no empty third, while an empty
// argument in the middle is kept.
std::vector<std::string> splitNul(const std::string& raw) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    out.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool readProc(int pid, ProcInfo& p) {
  std::string base = "/proc/" + std::to_string(pid);
  std::string raw;
  if (!slurp(base + "/comm", raw)) return false;
  while (!raw.empty() && raw.back() == '\n') raw.pop_back();
  p.pid = pid;
  p.comm = raw;
  if (slurp(base + "/cmdline", raw)) p.args = splitNul(raw);
  return true;
}

}  // namespace

std::string ProcInfo::argv0Name() const { return args.empty() ? "" : Base(args[0]); }

std::string ProcInfo::commandLine() const {
  std::string out;
  for (const auto& a : args) {
    if (!out.empty()) out += ' ';
    out += a;
  }
  return out;
}

std::vector<ProcInfo> ListProcesses() {
  std::vector<ProcInfo> out;
  DIR* d = ::opendir("/proc");
  if (!d) return out;
  const int self = static_cast<int>(::getpid());
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    // Names such as "self" or "12x" leave `end` short of the terminator and are skipped.
    if (*e->d_name == '\0' || *end != '\0' || pid <= 0 || pid == self) continue;
    ProcInfo p;
    if (readProc(static_cast<int>(pid), p)) out.push_back(std::move(p));
  }
  ::closedir(d);
  return out;
}

bool ProcessAlive(int pid) {
  ProcInfo p;
  return readProc(pid, p) && !p.args.empty();
}

}  // namespace bl
