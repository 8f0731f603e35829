// A stand-in for a browser or Node.js in the platform's tests, copied under the name it plays
// (chrome.exe, msedge.exe, node.exe). It shows one visible top-level window and ends when the
// window is asked to close, as a browser does; with the argument --ignore-close it ignores
// that request and runs until it is ended by force. When BL_STANDIN_RECORD names a file, its
// arguments (without the program name) are appended there as one JSON array per start, and
// its process number as {"pid":N} on the line before.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "internal/base/file.h"
#include "internal/base/utf16.h"

namespace {

// The window's user data says whether it ignores a request to close (--ignore-close).
LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CLOSE) {
    if (GetWindowLongPtrW(w, GWLP_USERDATA) == 0) DestroyWindow(w);
    return 0;
  }
  if (m == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

std::string jsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

void record(int argc, wchar_t** argv) {
  wchar_t path[32768];
  if (!GetEnvironmentVariableW(L"BL_STANDIN_RECORD", path, 32768)) return;
  std::string line = "{\"pid\":" + std::to_string(GetCurrentProcessId()) + "}\n[";
  for (int i = 1; i < argc; i++) {
    if (i > 1) line += ',';
    line += jsonString(bl::Narrow(argv[i]));
  }
  line += "]\n";
  if (auto f = bl::File::OpenAppend(bl::Narrow(path))) (void)f->WriteAll(line);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  bool ignoreClose = false;
  for (int i = 1; i < argc; i++)
    if (std::wstring(argv[i]) == L"--ignore-close") ignoreClose = true;
  record(argc, argv);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.lpszClassName = L"BrightledgeStandIn";
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, wc.lpszClassName, L"stand-in", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                           nullptr, nullptr, inst, nullptr);
  if (!w) return 3;
  SetWindowLongPtrW(w, GWLP_USERDATA, ignoreClose ? 1 : 0);
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return 0;
}
