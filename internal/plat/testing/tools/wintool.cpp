// Looks at and closes the windows of other programs, for the end-to-end suite under Wine: the
// installer's progress window and message boxes, and the launcher's message box, are checked
// through window messages rather than by eye.
//
//   bl_wintool list          one JSON object per visible top-level window, one a line:
//                            {"hwnd":N,"pid":N,"class":..,"title":..,"children":[{"class":..,"text":..},..]}
//                            (the children in Z order, their text read with WM_GETTEXT)
//   bl_wintool close HWND    sends WM_CLOSE to the window (as its close button does) and
//                            returns once the window has handled it
//   bl_wintool press HWND TEXT  presses the window's button whose text is TEXT (as a click
//                            does: BM_CLICK), for a question box that cannot be closed
//
// Exit 0 on success, 1 when the window is not there, 2 on a usage error.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/base/utf16.h"

namespace {

using nlohmann::ordered_json;

std::string textOf(HWND w) {
  // Another program's controls answer WM_GETTEXT through its own message loop: a window that
  // does not answer within the limit reads as empty rather than holding this tool up.
  DWORD_PTR len = 0;
  if (!SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &len)) return "";
  std::wstring buf(static_cast<size_t>(len) + 1, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(w, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG, 2000,
                           &got))
    return "";
  buf.resize(static_cast<size_t>(got));
  return bl::Narrow(buf);
}

std::string classOf(HWND w) {
  wchar_t cls[256];
  int n = GetClassNameW(w, cls, 256);
  return n > 0 ? bl::Narrow(std::wstring(cls, static_cast<size_t>(n))) : "";
}

BOOL CALLBACK addChild(HWND c, LPARAM out) {
  auto* children = reinterpret_cast<ordered_json*>(out);
  // Only direct children: a control's own parts (an edit box's scroll bar) are not listed.
  if (GetParent(c) != reinterpret_cast<HWND>((*children)["parent"].get<uintptr_t>())) return TRUE;
  (*children)["list"].push_back({{"class", classOf(c)}, {"text", textOf(c)}});
  return TRUE;
}

BOOL CALLBACK addTop(HWND w, LPARAM out) {
  if (!IsWindowVisible(w)) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  ordered_json children = {{"parent", reinterpret_cast<uintptr_t>(w)}, {"list", ordered_json::array()}};
  EnumChildWindows(w, addChild, reinterpret_cast<LPARAM>(&children));
  reinterpret_cast<std::vector<ordered_json>*>(out)->push_back({{"hwnd", reinterpret_cast<uintptr_t>(w)},
                                                                {"pid", pid},
                                                                {"class", classOf(w)},
                                                                {"title", textOf(w)},
                                                                {"children", children["list"]}});
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wcscmp(argv[1], L"list") == 0) {
    std::vector<ordered_json> windows;
    EnumWindows(addTop, reinterpret_cast<LPARAM>(&windows));
    for (const auto& w : windows)
      std::printf("%s\n", w.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
    return 0;
  }
  if (argc == 3 && std::wcscmp(argv[1], L"close") == 0) {
    HWND w = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(argv[2], nullptr, 10)));
    if (!IsWindow(w)) return 1;
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(w, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 10000, &result) ? 0 : 1;
  }
  if (argc == 4 && std::wcscmp(argv[1], L"press") == 0) {
    HWND w = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::wcstoull(argv[2], nullptr, 10)));
    if (!IsWindow(w)) return 1;
    const std::string want = bl::Narrow(argv[3]);
    for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      if (classOf(c) != "Button" || textOf(c) != want) continue;
      // Posted: the box ends inside its own message loop, which a sent click would wait for.
      return PostMessageW(c, BM_CLICK, 0, 0) ? 0 : 1;
    }
    return 1;
  }
  std::fprintf(stderr, "usage: bl_wintool list | close HWND | press HWND TEXT\n");
  return 2;
}
