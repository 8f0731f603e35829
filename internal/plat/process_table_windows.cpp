#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <thread>

#include "internal/base/utf16.h"
#include "internal/plat/process_table.h"
#include "internal/plat/stop.h"
#include "internal/procs/lock.h"

namespace bl {
namespace {

// ntdll's query, looked up by name: it is not in every import library, and the information
// class below is missing from older systems and from Wine.
using NtQueryFn = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kProcessBasicInformation = 0;
constexpr ULONG kProcessWow64Information = 26;
constexpr ULONG kProcessCommandLineInformation = 60;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

NtQueryFn ntQuery() {
  static const NtQueryFn fn = reinterpret_cast<NtQueryFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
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

template <typename T>
bool readAt(HANDLE h, uint64_t address, T* out, size_t size = sizeof(T)) {
  if (address == 0 || address > UINTPTR_MAX) return false;
  SIZE_T got = 0;
  return ReadProcessMemory(h, reinterpret_cast<LPCVOID>(static_cast<uintptr_t>(address)), out, size, &got) &&
         got == size;
}

// The block's layout for a process whose pointers have the width of Ptr: PEB.ProcessParameters
// at 0x10 (32-bit) or 0x20 (64-bit); RTL_USER_PROCESS_PARAMETERS.CommandLine, a
// UNICODE_STRING, at 0x40 or 0x70.
template <typename Ptr>
std::optional<std::wstring> readFromBlock(HANDLE h, uint64_t peb) {
  constexpr bool wide = sizeof(Ptr) == 8;
  Ptr params = 0;
  if (!readAt(h, peb + (wide ? 0x20 : 0x10), &params)) return std::nullopt;
  struct {
    USHORT Length, MaximumLength;
    Ptr Buffer;  // aligned to its width, as in the target's own layout
  } cmd{};
  if (!readAt(h, uint64_t(params) + (wide ? 0x70 : 0x40), &cmd)) return std::nullopt;
  std::wstring text(cmd.Length / sizeof(wchar_t), L'\0');
  if (!text.empty() && !readAt(h, uint64_t(cmd.Buffer), text.data(), text.size() * sizeof(wchar_t)))
    return std::nullopt;
  return text;
}

std::optional<std::wstring> readCommandLineBlock(HANDLE h) {
  NtQueryFn q = ntQuery();
  if (!q) return std::nullopt;
  BOOL selfWow = FALSE, targetWow = FALSE;
  IsWow64Process(GetCurrentProcess(), &selfWow);
  IsWow64Process(h, &targetWow);
  if constexpr (sizeof(void*) == 4) {
    // A 32-bit reader on 64-bit Windows sees a 64-bit process's block only through
    // undocumented calls: such a process reads as unreadable.
    if (selfWow && !targetWow) return std::nullopt;
  } else if (targetWow) {
    ULONG_PTR peb32 = 0;
    if (q(h, kProcessWow64Information, &peb32, sizeof peb32, nullptr) < 0) return std::nullopt;
    return readFromBlock<uint32_t>(h, peb32);
  }
  struct {
    PVOID Reserved1;
    PVOID PebBaseAddress;
    PVOID Reserved2[2];
    ULONG_PTR UniqueProcessId;
    PVOID Reserved3;
  } basic{};
  if (q(h, kProcessBasicInformation, &basic, sizeof basic, nullptr) < 0) return std::nullopt;
  return readFromBlock<uintptr_t>(h, reinterpret_cast<uintptr_t>(basic.PebBaseAddress));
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
  std::string n = name;
  for (char& c : n) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return std::find(names.begin(), names.end(), n) != names.end();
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
    // Command lines only for the names the stop step looks at.
    for (auto& p : out)
      if (lowerIn(p.names.front(), watched_)) p.cmdline = ProcessCommandLine(p.pid);
    return out;
  }
  void AskClose(int pid) override {
    CloseTarget t{static_cast<DWORD>(pid)};
    EnumWindows(closeMainWindows, reinterpret_cast<LPARAM>(&t));
  }
  void Kill(int pid) override { bl::Kill(pid); }
  void Sleep(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }

 private:
  std::vector<std::string> watched_;  // lower case
};

}  // namespace

std::optional<std::string> ProcessCommandLine(int pid) {
  Handle h{OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, static_cast<DWORD>(pid))};
  if (!h.h) h.h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!h.h) return std::nullopt;
  auto text = queryCommandLine(h.h);
  if (!text) text = readCommandLineBlock(h.h);
  if (!text) return std::nullopt;
  return Narrow(*text);
}

std::optional<std::string> ProcessProgram(int pid) {
  Handle h{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid))};
  if (!h.h) return std::nullopt;
  // A process that has ended but is still held open by someone has no program any more.
  DWORD code = 0;
  if (!GetExitCodeProcess(h.h, &code) || code != STILL_ACTIVE) return std::nullopt;
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(h.h, 0, path.data(), &size)) return std::nullopt;
  path.resize(size);
  return Narrow(path);
}

std::unique_ptr<ProcessTable> SystemProcessTable() { return std::make_unique<SystemTable>(); }

}  // namespace bl
