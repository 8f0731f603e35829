// Looks at and closes the windows of other programs, for the end-to-end suite under Wine: the
// installer's progress window and message boxes, and the launcher's message box, are checked
// through window messages rather than by eye.
//
//   bl_wintool list          one JSON object per visible top-level window, one a line:
//                            {"hwnd":N,"pid":N,"class":..,"title":..,"children":[{"class":..,"text":..},..]}
//                            (the children in Z order, their text read with WM_GETTEXT)
//   bl_wintool close HWND    sends WM_CLOSE to the window (as its close button does) and
//                            returns once the window has handled it
//   bl_wintool resources EXE what a program carries, as Explorer reads it:
//                            {"iconGroups":N,"icon":[sizes of icon group 1],"fileVersion":"a.b.c.d",
//                             "productVersion":"a.b.c.d","strings":{"ProductVersion":..,..}}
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

BOOL CALLBACK countGroup(HMODULE, LPCWSTR, LPWSTR, LONG_PTR n) {
  ++*reinterpret_cast<int*>(n);
  return TRUE;
}

std::string fourNumbers(DWORD ms, DWORD ls) {
  return std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." + std::to_string(HIWORD(ls)) + "." +
         std::to_string(LOWORD(ls));
}

int resources(const wchar_t* file) {
  HMODULE m = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return 1;
  ordered_json out;
  int groups = 0;
  EnumResourceNamesW(m, RT_GROUP_ICON, countGroup, reinterpret_cast<LONG_PTR>(&groups));
  out["iconGroups"] = groups;
  out["icon"] = ordered_json::array();
  if (HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), RT_GROUP_ICON)) {
    // The group: a 6-byte head (reserved, type, count), then 14-byte entries whose first two
    // bytes are the width and height (0 meaning 256).
    const auto* g = static_cast<const unsigned char*>(LockResource(LoadResource(m, r)));
    const DWORD size = SizeofResource(m, r);
    const unsigned count = g && size >= 6 ? g[4] | (g[5] << 8) : 0;
    for (unsigned i = 0; i < count && 6 + 14 * (i + 1) <= size; i++) {
      const unsigned w = g[6 + 14 * i], h = g[7 + 14 * i];
      out["icon"].push_back(w == h ? (w ? w : 256) : 0);
    }
  }
  FreeLibrary(m);

  DWORD ignored = 0;
  std::vector<unsigned char> block(GetFileVersionInfoSizeW(file, &ignored));
  if (!block.empty() && GetFileVersionInfoW(file, 0, static_cast<DWORD>(block.size()), block.data())) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    if (VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) && fixed) {
      out["fileVersion"] = fourNumbers(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
      out["productVersion"] = fourNumbers(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    }
    ordered_json strings = ordered_json::object();
    for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
      wchar_t* text = nullptr;
      std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
      if (VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&text), &len) && text)
        strings[bl::Narrow(name)] = bl::Narrow(std::wstring(text, len ? len - 1 : 0));
    }
    out["strings"] = strings;
  }
  std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  return 0;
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
  if (argc == 3 && std::wcscmp(argv[1], L"resources") == 0) return resources(argv[2]);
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
  std::fprintf(stderr, "usage: bl_wintool list | close HWND | press HWND TEXT | resources EXE\n");
  return 2;
}
