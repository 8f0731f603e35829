// The processes of a Linux machine as /proc shows them.
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <thread>

#include "internal/base/file.h"
#include "internal/base/path.h"
#include "internal/base/walk.h"
#include "internal/plat/process_table.h"

namespace bl {

namespace {

bool slurp(const std::string& path, std::string& out) {
  auto text = ReadAll(path);
  if (!text) return false;
  out = std::move(*text);
  return true;
}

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

std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) {
    if (!out.empty()) out += ' ';
    out += a;
  }
  return out;
}

// The kernel's short name of a process; empty when /proc no longer shows it.
std::string commOf(int pid) {
  std::string comm;
  if (!slurp("/proc/" + std::to_string(pid) + "/comm", comm)) return {};
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

// The entry of a process: its kernel name and its arguments. False when /proc no longer
// shows it.
bool readProc(int pid, ProcEntry& p) {
  const std::string base = "/proc/" + std::to_string(pid);
  std::string comm = commOf(pid);
  if (comm.empty()) return false;
  std::string raw;
  std::vector<std::string> args;
  if (slurp(base + "/cmdline", raw)) args = splitNul(raw);
  p.pid = pid;
  p.names = {comm};
  // Zombies and kernel threads have no command line.
  if (!args.empty()) {
    p.names.push_back(Base(args[0]));
    p.cmdline = joined(args);
  }
  p.args = std::move(args);
  return true;
}

// Sends `sig` to the process `pid` only while it still runs the program named `comm`: between
// a listing and the signal the process may have ended and its number gone to another
// process, or it may have started another program. The process is pinned with a pidfd before
// its name is checked, so the check and the signal reach the same process; where the system
// has no pidfds the name is checked just before kill(2). Errors (the process ended meanwhile,
// or belongs to someone else) are of no interest here.
void signalIfStill(int pid, const std::string& comm, int sig) {
  if (pid <= 1) return;
#if defined(SYS_pidfd_open) && defined(SYS_pidfd_send_signal)
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (fd >= 0) {
    if (commOf(pid) == comm) (void)::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0);
    ::close(fd);
    return;
  }
  if (errno != ENOSYS) return;  // gone already
#endif
  if (commOf(pid) == comm) ::kill(static_cast<pid_t>(pid), sig);
}

class SystemTable final : public ProcessTable {
 public:
  std::vector<ProcEntry> List() override {
    std::vector<ProcEntry> out;
    auto entries = ReadDir("/proc");
    if (!entries) return out;
    const int self = static_cast<int>(::getpid());
    for (const auto& e : *entries) {
      char* end = nullptr;
      long pid = std::strtol(e.name.c_str(), &end, 10);
      if (e.name.empty() || *end != '\0' || pid <= 0 || pid == self) continue;
      ProcEntry p;
      if (readProc(static_cast<int>(pid), p)) out.push_back(std::move(p));
    }
    listed_.clear();
    for (const auto& p : out) listed_[p.pid] = p.names.front();
    return out;
  }
  // Only a process of the last listing is signalled, and only while it runs what it ran then.
  void AskClose(int pid) override { signalListed(pid, SIGTERM); }
  void Kill(int pid) override { signalListed(pid, SIGKILL); }
  void Sleep(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }

 private:
  void signalListed(int pid, int sig) {
    if (auto it = listed_.find(pid); it != listed_.end()) signalIfStill(pid, it->second, sig);
  }
  std::map<int, std::string> listed_;  // process number -> kernel name, as last listed
};

}  // namespace

std::unique_ptr<ProcessTable> SystemProcessTable() { return std::make_unique<SystemTable>(); }

std::optional<std::string> ProcessCommandLine(int pid) {
  ProcEntry p;
  if (!readProc(pid, p)) return std::nullopt;
  return p.cmdline;
}

std::optional<std::string> ProcessProgram(int pid) {
  if (pid <= 0) return std::nullopt;
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string target(4096, '\0');
  ssize_t n = readlink(link.c_str(), target.data(), target.size());
  if (n <= 0 || static_cast<size_t>(n) >= target.size()) return std::nullopt;
  target.resize(static_cast<size_t>(n));
  return target;
}

}  // namespace bl
