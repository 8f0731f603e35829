// POSIX children through posix_spawn.
//
// Reaping: the exit status of a child is collected only under Impl::mu, and a signal is only
// sent under the same lock before that, so Terminate never reaches a recycled process number.
// Waiting itself happens outside the lock: on a pidfd where the kernel has them (it names
// exactly this process), else with waitid(WNOWAIT), which leaves the child to be reaped.
// A Process dropped before its child was reaped hands the number to a thread that blocks in
// waitpid for exactly that child; ignoring SIGCHLD instead would change every other wait of
// the program, and a double fork would lose the exit status and Wait().
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "internal/base/abspath.h"
#include "internal/base/clock.h"
#include "internal/procs/subprocess.h"
#include "internal/procs/subprocess_common.h"

extern char** environ;

namespace bl {

namespace {

Error codeError(int err, const std::string& what) {
  return Error::FromCode(std::error_code(err, std::generic_category()), what);
}

int decodeStatus(int st) {
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
  return -1;
}

// Blocks until the child `pid` is reaped; for a dropped Process.
void reapInBackground(pid_t pid) {
  try {
    std::thread([pid] {
      int st;
      while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child stays a zombie until this program ends.
  }
}

// Where captured output collects; shared with the reader thread, which may outlive a
// dropped Process.
struct Capture {
  std::string out;
  std::function<void(std::string_view)> sink;  // set: the pieces go there instead
};

void readAll(int fd, std::shared_ptr<Capture> c) {
  char buf[16384];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c->sink)
      c->sink(std::string_view(buf, static_cast<size_t>(n)));
    else
      c->out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (c->sink) c->sink({});
}

// The caller's environment with the additions in place of same-named variables.
std::vector<std::string> mergeEnv(const std::vector<std::pair<std::string, std::string>>& add) {
  std::vector<std::pair<std::string, std::string>> last;  // additions, a repeated name once
  for (const auto& kv : add) {
    std::erase_if(last, [&](const auto& e) { return e.first == kv.first; });
    last.push_back(kv);
  }
  std::set<std::string> names;
  for (const auto& kv : last) names.insert(kv.first);
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view s(*e);
    if (names.count(std::string(s.substr(0, s.find('='))))) continue;
    env.emplace_back(s);
  }
  for (const auto& [k, v] : last) env.push_back(k + "=" + v);
  return env;
}

// Closes a pair of pipe ends on every way out.
struct Fds {
  int fd[2] = {-1, -1};
  ~Fds() {
    for (int f : fd)
      if (f >= 0) close(f);
  }
  int take(int i) {
    int f = fd[i];
    fd[i] = -1;
    return f;
  }
};

// A bare name looked up in the caller's PATH, as posix_spawnp does; none when no folder has it.
std::optional<std::string> lookPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

// What the child of forkExec does with its standard streams: each one a descriptor of the
// parent's to take over, or -1 for the null device.
struct ChildStreams {
  int in = -1, out = -1, err = -1;
};

// The child's side of forkExec: only calls that are safe between fork and exec in a program
// with threads. Reports the errno of the step that failed through `report` and ends.
[[noreturn]] void execChild(const char* program, char** argv, char** envp, const ChildStreams& io, const char* dir,
                            bool newSession, pid_t parent, int report) {
  auto fail = [report] {
    int err = errno;
    while (write(report, &err, sizeof err) < 0 && errno == EINTR) {
    }
    _exit(127);
  };
  // The signal comes when the thread that forked ends; a parent that ended before this call
  // would never send it, so the child looks once more after setting it.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
  if (getppid() != parent) _exit(127);
  if (newSession && setsid() < 0) fail();
  int null = open("/dev/null", O_RDWR);
  if (null < 0) fail();
  const int want[3] = {io.in < 0 ? null : io.in, io.out < 0 ? null : io.out, io.err < 0 ? null : io.err};
  // dup2 onto the same number keeps that descriptor's close-on-exec: cleared by hand then.
  for (int fd = 0; fd < 3; fd++)
    if (want[fd] == fd ? fcntl(fd, F_SETFD, 0) < 0 : dup2(want[fd], fd) < 0) fail();
  if (dir && chdir(dir) != 0) fail();
  // Only the three standard streams reach the program; `report` is close-on-exec already and
  // tells the parent about a failed exec until then.
  if (syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0) {
    long max = sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (max > 0 && max < 65536 ? max : 65536); fd++)
      if (fd != report) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; sig++)
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(program, argv, envp);
  fail();
  _exit(127);
}

// Starts the child with fork and exec, for what posix_spawn cannot set up: the parent-death
// signal. Gives 0 and the number, or the errno of the step that failed in the child.
int forkExec(pid_t* pid, const std::string& program, char** argv, char** envp, const ChildStreams& io,
             const std::string& dir, bool newSession) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t parent = getpid();
  // Every signal blocked across the fork, so no handler of this program runs in the child
  // before exec; the child unblocks them itself.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pid_t child = fork();
  if (child == 0)
    execChild(program.c_str(), argv, envp, io, dir.empty() ? nullptr : dir.c_str(), newSession, parent, report[1]);
  int forkErr = errno;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return forkErr;
  }
  int childErr = 0;
  ssize_t n;
  while ((n = read(report[0], &childErr, sizeof childErr)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof childErr)) {
    int st;
    while (waitpid(child, &st, 0) < 0 && errno == EINTR) {
    }
    return childErr;
  }
  *pid = child;
  return 0;
}

}  // namespace

struct Process::Impl {
  pid_t pid = -1;
  int pidfd = -1;

  std::mutex mu;  // reaped, code, and the reaping itself
  bool reaped = false;
  int code = 0;

  std::shared_ptr<Capture> capture;
  std::thread reader;
  std::mutex readerMu;

  std::mutex inMu;
  int inFd = -1;

  // Collects the exit status once; the caller has seen the child end.
  Result<int> reap() {
    {
      std::lock_guard<std::mutex> g(mu);
      if (!reaped) {
        int st = 0;
        pid_t r;
        while ((r = waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
        }
        if (r < 0) return Fail(Error::Last("wait(pid " + std::to_string(pid) + ")"));
        reaped = true;
        code = decodeStatus(st);
      }
    }
    finishCapture();
    return code;
  }

  void finishCapture() {
    std::lock_guard<std::mutex> g(readerMu);
    if (reader.joinable()) reader.join();
  }

  bool isReaped() {
    std::lock_guard<std::mutex> g(mu);
    return reaped;
  }

  // Waits up to `ms` (-1: without limit) for the child to end, without reaping it.
  // True when it ended; false on time-out or failure.
  bool waitEnded(int ms) {
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      auto deadline = Steady::now() + std::chrono::milliseconds(ms);
      for (;;) {
        int r = poll(&p, 1, ms);
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) break;  // the waitid fallback below still works
        if (ms >= 0) {
          auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
          ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
      }
    }
    // Kernels without pidfds: waitid leaves the child waitable (WNOWAIT).
    auto deadline = Steady::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (isReaped()) return true;
      siginfo_t si{};
      int flags = WEXITED | WNOWAIT | (ms >= 0 ? WNOHANG : 0);
      if (waitid(P_PID, static_cast<id_t>(pid), &si, flags) == 0) {
        if (si.si_pid != 0) return true;
      } else if (errno != EINTR) {
        return isReaped();
      }
      if (ms >= 0) {
        if (Steady::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
};

Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Process::~Process() {
  CloseInput();
  {
    std::lock_guard<std::mutex> g(impl_->mu);
    if (!impl_->reaped) {
      int st;
      pid_t r = waitpid(impl_->pid, &st, WNOHANG);
      if (r == 0) reapInBackground(impl_->pid);
    }
  }
  {
    std::lock_guard<std::mutex> g(impl_->readerMu);
    if (impl_->reader.joinable()) impl_->reader.detach();  // it owns a share of the buffer
  }
  if (impl_->pidfd >= 0) close(impl_->pidfd);
}

Result<std::unique_ptr<Process>> Process::Spawn(const SpawnOptions& o) {
  if (auto ok = CheckSpawnOptions(o); !ok) return Fail(ok.error());
  const bool bare = IsBareName(o.program);
  std::string program = o.program;
  // posix_spawn changes into `dir` before it runs the program: a relative program is meant
  // from the caller's working folder, so make it absolute first.
  if (!bare && program.front() != '/') program = AbsolutePath(program).value_or(program);
  if (!o.dir.empty()) {
    // Checked here because the spawn would report a bad folder as a missing program.
    struct stat st;
    if (stat(o.dir.c_str(), &st) != 0) return Fail(Error::Last("chdir(" + o.dir + ")"));
    if (!S_ISDIR(st.st_mode)) return Fail(codeError(ENOTDIR, "chdir(" + o.dir + ")"));
  }

  std::vector<std::string> env = o.env.empty() ? std::vector<std::string>{} : mergeEnv(o.env);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStore;
  argStore.push_back(o.program);
  argStore.insert(argStore.end(), o.args.begin(), o.args.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  Fds in, out;
  if (o.pipeInput && pipe2(in.fd, O_CLOEXEC) != 0) return Fail(Error::Last("pipe"));
  const bool piped = o.captureOutput || o.onOutput;
  if (piped && pipe2(out.fd, O_CLOEXEC) != 0) return Fail(Error::Last("pipe"));

  // The started child as a Process, with the parent's ends of its pipes.
  auto adopt = [&](pid_t pid) -> Result<std::unique_ptr<Process>> {
    auto impl = std::make_unique<Impl>();
    impl->pid = pid;
    impl->pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));  // -1: an older kernel
    if (o.pipeInput) {
      close(in.take(0));
      impl->inFd = in.take(1);
    }
    if (piped) {
      close(out.take(1));
      impl->capture = std::make_shared<Capture>();
      impl->capture->sink = o.onOutput;
      int rfd = out.take(0);
      try {
        impl->reader = std::thread(readAll, rfd, impl->capture);
      } catch (const std::system_error&) {
        close(rfd);  // the child then fails its writes; it is still ours to wait for
      }
    }
    return std::unique_ptr<Process>(new Process(std::move(impl)));
  };

  pid_t pid = -1;
  int rc = 0;
  if (o.endWithStarter) {
    std::string path = program;
    if (bare) {
      auto found = lookPath(program);
      if (!found) return Fail(NotFoundOnPath(o.program, "$PATH"));
      path = *found;
    }
    ChildStreams io;
    if (o.pipeInput) io.in = in.fd[0];
    if (piped) io.out = io.err = out.fd[1];
    else if (o.output) io.out = io.err = static_cast<int>(o.output->Native());
    char** envArg = o.env.empty() ? environ : envp.data();
    rc = forkExec(&pid, path, argv.data(), envArg, io, o.dir, o.creation == Creation::Detached);
    if (rc != 0) return Fail(codeError(rc, "exec(" + path + ")"));
    return adopt(pid);
  }

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (o.pipeInput)
    posix_spawn_file_actions_adddup2(&fa, in.fd[0], 0);
  else
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (piped) {
    posix_spawn_file_actions_adddup2(&fa, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&fa, out.fd[1], 2);
  } else if (o.output) {
    int fd = static_cast<int>(o.output->Native());
    posix_spawn_file_actions_adddup2(&fa, fd, 1);
    posix_spawn_file_actions_adddup2(&fa, fd, 2);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
  }
  if (!o.dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, o.dir.c_str());
  // Only the three standard streams reach the child, whoever forgot O_CLOEXEC elsewhere.
  posix_spawn_file_actions_addclosefrom_np(&fa, 3);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (o.creation == Creation::Detached) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attr, flags);
  sigset_t none, all;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // The child starts with default signal handling (an ignored SIGPIPE here is not its concern).
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigdefault(&attr, &all);

  char** envArg = o.env.empty() ? environ : envp.data();
  rc = bare ? posix_spawnp(&pid, program.c_str(), &fa, &attr, argv.data(), envArg)
                : posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), envArg);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    if (bare && rc == ENOENT) return Fail(NotFoundOnPath(o.program, "$PATH"));
    return Fail(codeError(rc, "posix_spawn(" + program + ")"));
  }
  return adopt(pid);
}

int Process::Pid() const { return impl_->pid; }

Result<int> Process::Wait() {
  if (!impl_->isReaped()) impl_->waitEnded(-1);
  return impl_->reap();
}

std::optional<int> Process::WaitFor(std::chrono::milliseconds limit) {
  if (!impl_->isReaped()) {
    long long ms = limit.count() < 0 ? 0 : limit.count();
    if (!impl_->waitEnded(static_cast<int>(ms > INT_MAX ? INT_MAX : ms))) return std::nullopt;
  }
  auto r = impl_->reap();
  if (!r) return std::nullopt;
  return *r;
}

Result<void> Process::Terminate() {
  std::lock_guard<std::mutex> g(impl_->mu);
  if (impl_->reaped) return Fail("os: process already finished");
  if (kill(impl_->pid, SIGKILL) != 0) return Fail(Error::Last("kill(pid " + std::to_string(impl_->pid) + ")"));
  return Ok();
}

const std::string& Process::Output() const {
  static const std::string empty;
  return impl_->capture ? impl_->capture->out : empty;
}

Result<void> Process::WriteInput(std::string_view text) {
  std::lock_guard<std::mutex> g(impl_->inMu);
  if (impl_->inFd < 0) return Fail(codeError(EPIPE, "write(standard input)"));
  // A child that closed its input would raise SIGPIPE, which ends the whole program by
  // default: keep it blocked on this thread during the write and swallow the one it caused.
  sigset_t pipeSet, old, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE);
  int err = 0;
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(impl_->inFd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = errno;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (err == EPIPE && !wasPending) {
    timespec zero{};
    sigtimedwait(&pipeSet, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (err) return Fail(codeError(err, "write(standard input)"));
  return Ok();
}

void Process::CloseInput() {
  std::lock_guard<std::mutex> g(impl_->inMu);
  if (impl_->inFd >= 0) close(impl_->inFd);
  impl_->inFd = -1;
}

std::string SelfPath() {
  std::vector<char> buf(1024);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

int SelfPid() { return static_cast<int>(getpid()); }

}  // namespace bl
