// Windows children through CreateProcessW.
//
// Inheritance: every handle the child gets (the null device, a pipe end, a duplicate of the
// output file) is made inheritable only for this call and listed in
// PROC_THREAD_ATTRIBUTE_HANDLE_LIST, so the child inherits those and nothing else, whatever
// other inheritable handles the program holds. The caller's own handles stay uninheritable.
#include <windows.h>

#include <mutex>
#include <system_error>
#include <thread>
#include <algorithm>

#include "internal/base/utf16.h"
#include "internal/procs/cmdline.h"
#include "internal/procs/envblock.h"
#include "internal/procs/subprocess.h"
#include "internal/procs/subprocess_common.h"

namespace bl {

namespace {

// Closes a handle on every way out unless taken.
struct OwnedHandle {
  HANDLE h = nullptr;
  OwnedHandle() = default;
  explicit OwnedHandle(HANDLE v) : h(v) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  ~OwnedHandle() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  HANDLE take() {
    HANDLE v = h;
    h = nullptr;
    return v;
  }
};

std::wstring envVar(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring v(n, L'\0');
  n = GetEnvironmentVariableW(name, v.data(), n);
  v.resize(n);
  return v;
}

// A bare name looked up in the folders of PATH only. SearchPathW's own order would try the
// program's folder and the working folder first: an installer started from a downloads
// folder would then run any "powershell.exe" lying beside it.
std::optional<std::wstring> searchPath(const std::string& name) {
  std::wstring path = envVar(L"PATH");
  if (path.empty()) return std::nullopt;
  std::wstring wname = Widen(name);
  std::wstring out(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = SearchPathW(path.c_str(), wname.c_str(), L".exe", static_cast<DWORD>(out.size()), out.data(), nullptr);
    if (n == 0) return std::nullopt;
    if (n < out.size()) {
      out.resize(n);
      break;
    }
    out.resize(n);
  }
  DWORD attr = GetFileAttributesW(out.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
  return out;
}

struct Capture {
  std::string out;
  std::function<void(std::string_view)> sink;  // set: the pieces go there instead
};

void readAll(HANDLE h, std::shared_ptr<Capture> c) {
  char buf[16384];
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) {
    if (c->sink)
      c->sink(std::string_view(buf, n));
    else
      c->out.append(buf, n);
  }
  CloseHandle(h);
  if (c->sink) c->sink({});
}

// An inheritable duplicate of one of our handles, for one child.
Result<HANDLE> inheritableCopy(HANDLE h) {
  HANDLE dup = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &dup, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return Fail(Error::Last("DuplicateHandle"));
  return dup;
}

// The job of the children that end with this program: made once and never closed by the
// program itself, so the system closes it when the program ends, however it ends, and
// kill-on-close then ends every process still in it. Breakaway is allowed, so that a child can
// still start a process of its own outside the job when it asks for that; the children's own
// children stay in it otherwise (nested jobs of their own, such as Node.js makes, work beside).
HANDLE starterJob() {
  static HANDLE job = [] {
    HANDLE h = CreateJobObjectW(nullptr, nullptr);  // no security attributes: never inherited
    if (!h) return h;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    if (!SetInformationJobObject(h, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(h);
      return HANDLE(nullptr);
    }
    return h;
  }();
  return job;
}

}  // namespace

struct Process::Impl {
  HANDLE process = nullptr;
  DWORD pid = 0;

  std::shared_ptr<Capture> capture;
  std::thread reader;
  std::mutex readerMu;

  std::mutex inMu;
  HANDLE in = nullptr;

  void finishCapture() {
    std::lock_guard<std::mutex> g(readerMu);
    if (reader.joinable()) reader.join();
  }
};

Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Process::~Process() {
  CloseInput();
  {
    std::lock_guard<std::mutex> g(impl_->readerMu);
    if (impl_->reader.joinable()) impl_->reader.detach();  // it owns a share of the buffer
  }
  CloseHandle(impl_->process);
}

Result<std::unique_ptr<Process>> Process::Spawn(const SpawnOptions& o) {
  if (auto ok = CheckSpawnOptions(o); !ok) return Fail(ok.error());
  std::wstring app;
  if (IsBareName(o.program)) {
    auto found = searchPath(o.program);
    if (!found) return Fail(NotFoundOnPath(o.program, "%PATH%"));
    app = *found;
  } else {
    app = Widen(o.program);
  }
  std::wstring cmdline = Widen(WindowsCommandLine(o.program, o.args));
  std::wstring env = o.env.empty() ? std::wstring{} : EnvironmentBlock(InheritedEnvironment(), o.env);
  std::wstring dir = Widen(o.dir);

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  OwnedHandle nul, inRead, inWrite, outRead, outWrite, outCopy;
  const bool piped = o.captureOutput || o.onOutput;
  if (!o.pipeInput || (!o.output && !piped)) {
    nul.h = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                        OPEN_EXISTING, 0, nullptr);
    if (nul.h == INVALID_HANDLE_VALUE) return Fail(Error::Last("open(NUL)"));
  }
  HANDLE childIn = nul.h, childOut = nul.h;
  if (o.pipeInput) {
    if (!CreatePipe(&inRead.h, &inWrite.h, nullptr, 0)) return Fail(Error::Last("CreatePipe"));
    SetHandleInformation(inRead.h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    childIn = inRead.h;
  }
  if (piped) {
    if (!CreatePipe(&outRead.h, &outWrite.h, nullptr, 0)) return Fail(Error::Last("CreatePipe"));
    SetHandleInformation(outWrite.h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    childOut = outWrite.h;
  } else if (o.output) {
    auto dup = inheritableCopy(reinterpret_cast<HANDLE>(o.output->Native()));
    if (!dup) return Fail(dup.error());
    outCopy.h = *dup;
    childOut = outCopy.h;
  }

  std::vector<HANDLE> handles{childIn};
  if (childOut != childIn) handles.push_back(childOut);
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> listStore(size);
  auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listStore.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
    return Fail(Error::Last("InitializeProcThreadAttributeList"));
  struct ListGuard {
    LPPROC_THREAD_ATTRIBUTE_LIST l;
    ~ListGuard() { DeleteProcThreadAttributeList(l); }
  } listGuard{list};
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                 handles.size() * sizeof(HANDLE), nullptr, nullptr))
    return Fail(Error::Last("UpdateProcThreadAttribute"));

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
  si.StartupInfo.wShowWindow = SW_HIDE;
  si.StartupInfo.hStdInput = childIn;
  si.StartupInfo.hStdOutput = childOut;
  si.StartupInfo.hStdError = childOut;
  si.lpAttributeList = list;

  DWORD flags = static_cast<DWORD>(o.creation) | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  // A child that must end with this program is put into the job before it runs a single
  // instruction, so that nothing it starts can escape by being quicker than the assignment.
  HANDLE job = o.endWithStarter ? starterJob() : nullptr;
  if (job) flags |= CREATE_SUSPENDED;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(app.c_str(), cmdline.data(), nullptr, nullptr, TRUE, flags,
                      env.empty() ? nullptr : env.data(), dir.empty() ? nullptr : dir.c_str(), &si.StartupInfo,
                      &pi))
    return Fail(Error::Last("CreateProcessW(" + Narrow(app) + ")"));
  if (job) {
    // Refused only where this program already runs in a job that forbids nesting (before
    // Windows 8): the child then runs as any other, since one that is not started at all helps
    // nobody; a later starter can still end it by its number.
    (void)AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
  }
  CloseHandle(pi.hThread);

  auto impl = std::make_unique<Impl>();
  impl->process = pi.hProcess;
  impl->pid = pi.dwProcessId;
  if (o.pipeInput) impl->in = inWrite.take();
  if (piped) {
    impl->capture = std::make_shared<Capture>();
    impl->capture->sink = o.onOutput;
    HANDLE r = outRead.take();
    try {
      impl->reader = std::thread(readAll, r, impl->capture);
    } catch (const std::system_error&) {
      CloseHandle(r);  // the child then fails its writes; it is still ours to wait for
    }
  }
  // Our copies of the child's ends close here, so the pipes end when the child does.
  return std::unique_ptr<Process>(new Process(std::move(impl)));
}

int Process::Pid() const { return static_cast<int>(impl_->pid); }

Result<int> Process::Wait() {
  if (WaitForSingleObject(impl_->process, INFINITE) == WAIT_FAILED)
    return Fail(Error::Last("WaitForSingleObject(pid " + std::to_string(impl_->pid) + ")"));
  DWORD code = 0;
  if (!GetExitCodeProcess(impl_->process, &code))
    return Fail(Error::Last("GetExitCodeProcess(pid " + std::to_string(impl_->pid) + ")"));
  impl_->finishCapture();
  return static_cast<int>(code);
}

std::optional<int> Process::WaitFor(std::chrono::milliseconds limit) {
  long long ms = limit.count() < 0 ? 0 : limit.count();
  DWORD wait = ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
  if (WaitForSingleObject(impl_->process, wait) != WAIT_OBJECT_0) return std::nullopt;
  auto r = Wait();
  if (!r) return std::nullopt;
  return *r;
}

Result<void> Process::Terminate() {
  if (WaitForSingleObject(impl_->process, 0) == WAIT_OBJECT_0) return Fail("os: process already finished");
  // The handle keeps the process object alive, so the number cannot have been reused.
  if (!TerminateProcess(impl_->process, 1))
    return Fail(Error::Last("TerminateProcess(pid " + std::to_string(impl_->pid) + ")"));
  return Ok();
}

const std::string& Process::Output() const {
  static const std::string empty;
  return impl_->capture ? impl_->capture->out : empty;
}

Result<void> Process::WriteInput(std::string_view text) {
  std::lock_guard<std::mutex> g(impl_->inMu);
  if (!impl_->in) return Fail(Error::FromCode(std::error_code(ERROR_BROKEN_PIPE, std::system_category()), "write(standard input)"));
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
    DWORD done = 0;
    if (!WriteFile(impl_->in, p, chunk, &done, nullptr)) return Fail(Error::Last("write(standard input)"));
    p += done;
    left -= done;
  }
  return Ok();
}

void Process::CloseInput() {
  std::lock_guard<std::mutex> g(impl_->inMu);
  if (impl_->in) CloseHandle(impl_->in);
  impl_->in = nullptr;
}

std::string SelfPath() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return Narrow(buf);
    }
    buf.resize(buf.size() * 2);
  }
}

int SelfPid() { return static_cast<int>(GetCurrentProcessId()); }

}  // namespace bl
