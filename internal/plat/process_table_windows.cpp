#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>
#include <thread>

#include "internal/base/utf16.h"
#include "internal/plat/process_table.h"
#include "internal/plat/stop.h"

namespace bl {
namespace {

// ntdll's query, looked up by name: it is not in every import library, and the information
// class below is missing from older systems and from Wine.
using NtQueryFn = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kProcessBasicInformation = 0;
constexpr ULONG kProcessWow64Information = 26;
constexpr ULONG kProcessCommandLineInformation = 60;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

template <typename Fn>
Fn ntdllFn(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), name)));
}

NtQueryFn ntQuery() {
  static const NtQueryFn fn = ntdllFn<NtQueryFn>("NtQueryInformationProcess");
  return fn;
}

struct Handle {
  HANDLE h = nullptr;
  ~Handle() {
    if (h) CloseHandle(h);
  }
};

std::optional<std::wstring> queryCommandLine(HANDLE h) {
  NtQueryFn q = ntQuery();
  if (!q) return std::nullopt;
  std::vector<unsigned char> buf(1024);
  for (int attempt = 0; attempt < 4; attempt++) {
    ULONG need = 0;
    LONG st = q(h, kProcessCommandLineInformation, buf.data(), static_cast<ULONG>(buf.size()), &need);
    if (st == kInfoLengthMismatch && need > buf.size()) {
      buf.resize(need);
      continue;
    }
    if (st < 0) return std::nullopt;
    struct Unicode {
      USHORT Length, MaximumLength;
      PWSTR Buffer;
    };
    auto* u = reinterpret_cast<Unicode*>(buf.data());
    return std::wstring(u->Buffer, u->Length / sizeof(wchar_t));
  }
  return std::nullopt;
}

// Reads `size` bytes at `address` of the target's memory; false unless all of them came.
using ReadFn = bool (*)(HANDLE, uint64_t address, void* out, size_t size);

bool readSameWidth(HANDLE h, uint64_t address, void* out, size_t size) {
  if (address == 0 || address > UINTPTR_MAX) return false;
  SIZE_T got = 0;
  return ReadProcessMemory(h, reinterpret_cast<LPCVOID>(static_cast<uintptr_t>(address)), out, size, &got) &&
         got == size;
}

// A 32-bit process on 64-bit Windows reaches a 64-bit process's memory, whose addresses do not
// fit its own pointers, only through ntdll's WOW64 calls. They exist only in the 32-bit ntdll
// of a 64-bit system (and of Wine).
using Wow64QueryFn = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
using Wow64ReadFn = LONG(WINAPI*)(HANDLE, ULONGLONG, PVOID, ULONGLONG, PULONGLONG);

Wow64ReadFn wow64Read() {
  static const Wow64ReadFn fn = ntdllFn<Wow64ReadFn>("NtWow64ReadVirtualMemory64");
  return fn;
}

bool readWow64(HANDLE h, uint64_t address, void* out, size_t size) {
  Wow64ReadFn rd = wow64Read();
  if (!rd || address == 0) return false;
  ULONGLONG got = 0;
  return rd(h, address, out, size, &got) >= 0 && got == size;
}

// The block's layout for a process whose pointers have the width of Ptr: PEB.ProcessParameters
// at 0x10 (32-bit) or 0x20 (64-bit); RTL_USER_PROCESS_PARAMETERS.CommandLine, a
// UNICODE_STRING, at 0x40 or 0x70.
template <typename Ptr>
std::optional<std::wstring> readFromBlock(HANDLE h, uint64_t peb, ReadFn read) {
  constexpr bool wide = sizeof(Ptr) == 8;
  Ptr params = 0;
  if (!read(h, peb + (wide ? 0x20 : 0x10), &params, sizeof params)) return std::nullopt;
  struct {
    USHORT Length, MaximumLength;
    Ptr Buffer;  // aligned to its width, as in the target's own layout
  } cmd{};
  if (!read(h, uint64_t(params) + (wide ? 0x70 : 0x40), &cmd, sizeof cmd)) return std::nullopt;
  std::wstring text(cmd.Length / sizeof(wchar_t), L'\0');
  if (!text.empty() && !read(h, uint64_t(cmd.Buffer), text.data(), text.size() * sizeof(wchar_t)))
    return std::nullopt;
  return text;
}

// The system's process list with each thread's block (SystemExtendedProcessInformation), in
// this program's own layout.
constexpr ULONG kSystemExtendedProcessInformation = 57;
using NtQuerySystemFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

struct ThreadRecord {
  struct {
    LARGE_INTEGER KernelTime, UserTime, CreateTime;
    ULONG WaitTime;
    PVOID StartAddress;
    HANDLE UniqueProcess, UniqueThread;
    LONG Priority, BasePriority;
    ULONG ContextSwitches, ThreadState, WaitReason;
  } Thread;  // a record of its own, padded to its alignment
  PVOID StackBase, StackLimit, Win32StartAddress, TebBase;
  ULONG_PTR Reserved2, Reserved3, Reserved4;
};

struct ProcessRecord {
  ULONG NextEntryOffset, NumberOfThreads;
  LARGE_INTEGER WorkingSetPrivateSize;
  ULONG HardFaultCount, NumberOfThreadsHighWatermark;
  ULONGLONG CycleTime;
  LARGE_INTEGER CreateTime, UserTime, KernelTime;
  struct {
    USHORT Length, MaximumLength;
    PWSTR Buffer;
  } ImageName;
  LONG BasePriority;
  HANDLE UniqueProcessId, InheritedFromUniqueProcessId;
  ULONG HandleCount, SessionId;
  ULONG_PTR UniqueProcessKey;
  SIZE_T PeakVirtualSize, VirtualSize;
  ULONG PageFaultCount;
  SIZE_T PeakWorkingSetSize, WorkingSetSize, QuotaPeakPagedPoolUsage, QuotaPagedPoolUsage,
      QuotaPeakNonPagedPoolUsage, QuotaNonPagedPoolUsage, PagefileUsage, PeakPagefileUsage, PrivatePageCount;
  LARGE_INTEGER ReadOperationCount, WriteOperationCount, OtherOperationCount, ReadTransferCount,
      WriteTransferCount, OtherTransferCount;
  // followed by NumberOfThreads ThreadRecords
};
static_assert(sizeof(void*) != 4 || (sizeof(ProcessRecord) == 0xB8 && sizeof(ThreadRecord) == 0x60),
              "the 32-bit layout of the system's process list");

// The block of one of the process's threads, as the system's process list gives it; 0 when
// none is given (or the address does not fit this program's pointers).
uint64_t aThreadBlock(DWORD pid) {
  static const NtQuerySystemFn query = ntdllFn<NtQuerySystemFn>("NtQuerySystemInformation");
  if (!query) return 0;
  std::vector<unsigned char> buf(256 * 1024);
  LONG st = 0;
  for (int attempt = 0; attempt < 4; attempt++) {
    ULONG need = 0;
    st = query(kSystemExtendedProcessInformation, buf.data(), static_cast<ULONG>(buf.size()), &need);
    if (st != kInfoLengthMismatch) break;
    buf.resize(std::max<size_t>(buf.size() * 2, need + 64 * 1024));  // the list grows while we ask
  }
  if (st < 0) return 0;
  for (size_t off = 0; off + sizeof(ProcessRecord) <= buf.size();) {
    ProcessRecord proc;
    memcpy(&proc, buf.data() + off, sizeof proc);
    if (reinterpret_cast<ULONG_PTR>(proc.UniqueProcessId) == pid) {
      for (ULONG i = 0; i < proc.NumberOfThreads; i++) {
        const size_t at = off + sizeof proc + i * sizeof(ThreadRecord);
        if (at + sizeof(ThreadRecord) > buf.size()) break;
        ThreadRecord t;
        memcpy(&t, buf.data() + at, sizeof t);
        if (t.TebBase) return reinterpret_cast<uintptr_t>(t.TebBase);
      }
      return 0;
    }
    if (proc.NextEntryOffset == 0) break;
    off += proc.NextEntryOffset;
  }
  return 0;
}

// A 64-bit process seen from this 32-bit one. Where to find its block: the 64-bit basic
// information (NtWow64QueryInformationProcess64: PebBaseAddress at 8) where the system has
// that call; otherwise (Wine) from one of its threads' blocks, which names it at 0x60 in the
// 64-bit layout. The block itself is read through the WOW64 reads.
std::optional<std::wstring> readWow64Block(HANDLE h) {
  static const Wow64QueryFn query = ntdllFn<Wow64QueryFn>("NtWow64QueryInformationProcess64");
  if (!wow64Read()) return std::nullopt;
  uint64_t peb = 0;
  if (query) {
    struct {
      LONG ExitStatus;
      ULONGLONG PebBaseAddress;  // at 8: aligned as in the 64-bit layout
      ULONGLONG AffinityMask;
      LONG BasePriority;
      ULONGLONG UniqueProcessId;
      ULONGLONG InheritedFromUniqueProcessId;
    } basic{};
    static_assert(sizeof basic == 48);
    if (query(h, kProcessBasicInformation, &basic, sizeof basic, nullptr) >= 0) peb = basic.PebBaseAddress;
  } else if (const uint64_t teb = aThreadBlock(GetProcessId(h))) {
    if (!readWow64(h, teb + 0x60, &peb, sizeof peb)) peb = 0;
  }
  if (peb == 0) return std::nullopt;
  return readFromBlock<uint64_t>(h, peb, readWow64);
}

std::optional<std::wstring> readCommandLineBlock(HANDLE h) {
  NtQueryFn q = ntQuery();
  if (!q) return std::nullopt;
  BOOL selfWow = FALSE, targetWow = FALSE;
  IsWow64Process(GetCurrentProcess(), &selfWow);
  IsWow64Process(h, &targetWow);
  if constexpr (sizeof(void*) == 4) {
    if (selfWow && !targetWow) return readWow64Block(h);
  } else if (targetWow) {
    ULONG_PTR peb32 = 0;
    if (q(h, kProcessWow64Information, &peb32, sizeof peb32, nullptr) < 0) return std::nullopt;
    return readFromBlock<uint32_t>(h, peb32, readSameWidth);
  }
  struct {
    PVOID Reserved1;
    PVOID PebBaseAddress;
    PVOID Reserved2[2];
    ULONG_PTR UniqueProcessId;
    PVOID Reserved3;
  } basic{};
  if (q(h, kProcessBasicInformation, &basic, sizeof basic, nullptr) < 0) return std::nullopt;
  return readFromBlock<uintptr_t>(h, reinterpret_cast<uintptr_t>(basic.PebBaseAddress), readSameWidth);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// The full path of an open process's program; none when the system does not say.
std::optional<std::wstring> imagePath(HANDLE h) {
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(h, 0, path.data(), &size)) return std::nullopt;
  path.resize(size);
  return path;
}

// The program file name of an open process ("chrome.exe"), in lower case; empty when the
// system does not say.
std::string imageName(HANDLE h) {
  auto path = imagePath(h);
  if (!path) return {};
  return lower(Narrow(path->substr(path->find_last_of(L"\\/") + 1)));
}

// A handle to a process that is still running; none when it refuses access or has ended (a
// process that has ended lives on while anyone holds a handle to it, with nothing left to
// read). While the handle is held, the process's number cannot go to another process.
HANDLE openRunning(int pid, DWORD access) {
  HANDLE h = OpenProcess(access, FALSE, static_cast<DWORD>(pid));
  if (!h) return nullptr;
  DWORD code = 0;
  if (GetExitCodeProcess(h, &code) && code == STILL_ACTIVE) return h;
  CloseHandle(h);
  return nullptr;
}

// The command line of a process that is still running; with `program` given, only while it
// runs that program (a file name, in any letter case). None for a process that has ended, is
// ending, refuses access, or whose number now belongs to another program.
std::optional<std::string> commandLine(int pid, const std::string& program) {
  Handle h{openRunning(pid, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ)};
  if (!h.h) h.h = openRunning(pid, PROCESS_QUERY_LIMITED_INFORMATION);
  if (!h.h) return std::nullopt;
  if (!program.empty() && imageName(h.h) != lower(program)) return std::nullopt;
  auto text = queryCommandLine(h.h);
  if (!text) text = readCommandLineBlock(h.h);
  if (!text) return std::nullopt;
  return Narrow(*text);
}

struct CloseTarget {
  DWORD pid;
};

BOOL CALLBACK closeMainWindows(HWND w, LPARAM param) {
  auto* target = reinterpret_cast<CloseTarget*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  if (owner == target->pid && IsWindowVisible(w) && GetWindow(w, GW_OWNER) == nullptr)
    PostMessageW(w, WM_CLOSE, 0, 0);
  return TRUE;
}

bool lowerIn(const std::string& name, const std::vector<std::string>& names) {
  return std::find(names.begin(), names.end(), lower(name)) != names.end();
}

class SystemTable final : public ProcessTable {
 public:
  SystemTable() {
    const StopRules& r = WindowsStopRules();
    for (const auto* list : {&r.browsers, &r.shells, &r.nodes}) watched_.insert(watched_.end(), list->begin(), list->end());
  }

  std::vector<ProcEntry> List() override {
    std::vector<ProcEntry> out;
    Handle snap{CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)};
    if (snap.h == INVALID_HANDLE_VALUE) {
      snap.h = nullptr;
      return out;
    }
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32FirstW(snap.h, &e); more; more = Process32NextW(snap.h, &e)) {
      if (e.th32ProcessID == self || e.th32ProcessID == 0) continue;
      ProcEntry p;
      p.pid = static_cast<int>(e.th32ProcessID);
      p.names = {Narrow(e.szExeFile)};
      out.push_back(std::move(p));
    }
    // Command lines only for the names the stop step looks at. A process may end between the
    // snapshot and the read, and its number may then go to another program: the read counts
    // only while the process runs the program the snapshot named.
    for (auto& p : out)
      if (lowerIn(p.names.front(), watched_)) p.cmdline = commandLine(p.pid, p.names.front());
    listed_.clear();
    for (const auto& p : out) listed_[p.pid] = p.names.front();
    return out;
  }
  void AskClose(int pid) override {
    CloseTarget t{static_cast<DWORD>(pid)};
    EnumWindows(closeMainWindows, reinterpret_cast<LPARAM>(&t));
  }
  // Only a process of the last listing, and only while it runs the program listed then; the
  // handle keeps its number from going to another process between the check and the end.
  void Kill(int pid) override {
    auto it = listed_.find(pid);
    if (it == listed_.end() || pid < 5) return;  // 0 is the idle process, 4 the system
    Handle h{openRunning(pid, PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION)};
    if (h.h && imageName(h.h) == lower(it->second)) TerminateProcess(h.h, 1);
  }
  void Sleep(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }

 private:
  std::vector<std::string> watched_;   // lower case
  std::map<int, std::string> listed_;  // process number -> program name, as last listed
};

}  // namespace

std::optional<std::string> ProcessCommandLine(int pid) { return commandLine(pid, {}); }

std::optional<std::string> ProcessProgram(int pid) {
  // A process that has ended but is still held open by someone has no program any more.
  Handle h{openRunning(pid, PROCESS_QUERY_LIMITED_INFORMATION)};
  if (!h.h) return std::nullopt;
  auto path = imagePath(h.h);
  if (!path) return std::nullopt;
  return Narrow(*path);
}

std::unique_ptr<ProcessTable> SystemProcessTable() { return std::make_unique<SystemTable>(); }

}  // namespace bl
