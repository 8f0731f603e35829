// The progress window's fixed parts and the hooks its tests use. Windows only in use; the
// header itself is free of <windows.h>.
//
// The window: class "BrightledgeSetupWindow", title "Brightledge EPOS installer" (after each
// step "Brightledge EPOS installer - Step N of M: title"), style 0x10CA0000 (visible, caption
// with close and minimise buttons, no resizing), 640 x 500 centred on the screen. Inside, in
// this order: the heading "Brightledge EPOS" (Segoe UI 30 px bold) at 24,18 580x44; the step
// label "Getting started..." (22 px) at 24,72 580x64; a progress bar 0..9 at 24,144 580x26; a
// read-only log box (17 px) at 24,186 580x250. Sizes are for 96 dots per inch and grow with
// the screen's setting as far as the work area allows (window_fit.h). A sentence too long for
// the step label is set smaller or cut at a word; the log box always has all of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cmd/installer/front.h"

namespace bl::installer {

inline constexpr const wchar_t* kWindowClass = L"BrightledgeSetupWindow";
// The product icon in the program's resources (cmake/app.rc.in): the window's caption and
// task-bar button show it. A program without it (a test program) gets the system's default.
inline constexpr int kProductIconId = 1;
inline constexpr uint32_t kWindowStyle = 0x10CA0000;  // WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX
inline constexpr uint32_t kLogBoxStyle = 0x00A10844;  // WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE

// The heading when the run ends: "All done" ("Installed" when no browser was found to open
// the till in, which the final sentence then says); "Not installed" after a failure that changed
// nothing; "Restored your previous version" after a rollback that put it back; "Could not
// restore everything" after a rollback that did not (the engine's Result tells which).
std::string FinishHeading(const engine::Result& r);

struct FrontOptions {
  std::chrono::milliseconds readyWait{5000};    // for the window to appear
  std::chrono::milliseconds loopEndWait{3000};  // for the window's loop to end after Finish
  // Answers the message boxes instead of showing them (text, style flags -> button); tests.
  std::function<int(const std::string&, uint32_t)> boxHook;
};

std::unique_ptr<Front> newWindowFront(bool silent, const FrontOptions& o);

}  // namespace bl::installer
