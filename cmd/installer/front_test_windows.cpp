// The progress window under this Windows: what it shows, read back through window messages,
// its refusal to close during the run, the final message and heading, silent mode, and
// speech failing cleanly where PowerShell is missing.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>

#include "cmd/installer/front_window.h"
#include "cmd/installer/speech.h"
#include "cmd/installer/window_fit.h"
#include "internal/base/utf16.h"

namespace bl::installer {
namespace {

// What one call of boxHook was given. The flags include MB_SETFOREGROUND and MB_TOPMOST, which the
// front end adds to those of every box.
struct Box {
  std::string text;
  uint32_t flags = 0;
};

// The reported length leaves out the closing null, hence the extra character for the copy; the
// resize to the count actually copied drops it again. The window belongs to another thread, so its
// message loop must be running for the text to come back.
std::string textOf(HWND w) {
  std::wstring buf(GetWindowTextLengthW(w) + 1, L'\0');
  buf.resize(GetWindowTextW(w, buf.data(), static_cast<int>(buf.size())));
  return Narrow(buf);
}

// The main window's controls, in the order they were made.
struct Window {
  HWND main = nullptr, heading = nullptr, step = nullptr, bar = nullptr, log = nullptr;
};

// The slots match the order in which windowThread makes the controls: heading, step label, bar,
// log box. Making a control earlier there, or adding one between them, shifts the handles read
// here. With no window all of them stay null, and a missing control leaves its slot null.
Window findWindow() {
  Window w;
  w.main = FindWindowW(kWindowClass, nullptr);
  if (!w.main) return w;
  HWND c = GetWindow(w.main, GW_CHILD);
  HWND* slots[] = {&w.heading, &w.step, &w.bar, &w.log};
  for (HWND* s : slots) {
    *s = c;
    if (c) c = GetWindow(c, GW_HWNDNEXT);
  }
  return w;
}

engine::Result failedRun(bool rolledBack, const std::string& plain) {
  engine::Result r;
  r.OK = false;
  r.RolledBack = rolledBack;
  r.Plain = plain;
  r.LogFile = R"(C:\Brightledge\EPOS\data\logs\install.log)";
  return r;
}

// Silent first: no other test of this program has registered the class yet.
TEST(ProgressWindow, SilentShowsAndAsksNothing) {
  int boxes = 0;
  // The comma counts the call first and then answers IDOK.
  auto f = newWindowFront(true, {.boxHook = [&](const std::string&, uint32_t) { return ++boxes, IDOK; }});
  f->UI()->Step(1, 9, "Checking this computer");
  f->UI()->Warn("a note");
  f->Finish(failedRun(false, "Nothing was changed."));
  EXPECT_EQ(boxes, 0);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // windowThread registers the class and nothing unregisters it, so this can hold only until the
  // first window of the process is made. That is why the test must stay ahead of the others.
  EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), kWindowClass, &wc)) << "no window class registered";
  EXPECT_EQ(FindWindowW(kWindowClass, nullptr), nullptr);
}

TEST(ProgressWindow, StepsDetailsNotesTheFinalMessageAndClosing) {
  std::vector<Box> boxes;
  auto f = newWindowFront(false, {.boxHook = [&](const std::string& t, uint32_t fl) {
                                     boxes.push_back({t, fl});
                                     // The window may close only after the final box.
                                     PostMessageW(findWindow().main, WM_CLOSE, 0, 0);
                                     // PostMessageW does not wait, so the pause gives the window
                                     // thread time to take the WM_CLOSE. Finish sets allowClose
                                     // only after the box has returned, so the window procedure
                                     // must still ignore it here.
                                     Sleep(300);
                                     EXPECT_NE(findWindow().main, nullptr) << "closed while the box was open";
                                     return IDOK;
                                   }});
  // There is no log box yet, so appendLog drops the line. It is not kept for later either: the log
  // text checked below begins with step 1.
  f->UI()->Detail("before the window: not shown");
  EXPECT_EQ(FindWindowW(kWindowClass, nullptr), nullptr) << "no window before the first step";

  // Step returns once the window thread has reported ready, or after readyWait, and it sets the
  // texts by messages that wait for their answer. The window can therefore be read straight away,
  // without polling.
  f->UI()->Step(1, 9, "Checking this computer");
  Window w = findWindow();
  ASSERT_NE(w.main, nullptr);
  EXPECT_EQ(textOf(w.main), "Brightledge EPOS installer - Step 1 of 9: Checking this computer");
  EXPECT_EQ(textOf(w.heading), "Brightledge EPOS");
  EXPECT_EQ(textOf(w.step), "Step 1 of 9: Checking this computer");
  // The product icon from the program's resources, on the caption and for the task switcher.
  EXPECT_NE(SendMessageW(w.main, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageW(w.main, WM_GETICON, ICON_SMALL, 0), 0);
  EXPECT_NE(GetClassLongPtrW(w.main, GCLP_HICON), 0u);
  // Windows adds WS_CLIPSIBLINGS to every top-level window by itself.
  const auto style = static_cast<uint32_t>(GetWindowLongW(w.main, GWL_STYLE));
  EXPECT_EQ(style & kWindowStyle, kWindowStyle);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0u) << "no resizing, no maximising";
  RECT r, work;
  GetWindowRect(w.main, &r);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  const int dpi = [] { HDC dc = GetDC(nullptr); int d = GetDeviceCaps(dc, LOGPIXELSY); ReleaseDC(nullptr, dc); return d; }();
  // The same calculation as windowThread makes, from the same inputs, so the test holds on any
  // screen size and dpi setting instead of expecting 640 x 500.
  const Placement want = PlaceWindow(dpi, work.left, work.top, work.right - work.left, work.bottom - work.top);
  EXPECT_EQ(r.right - r.left, want.width);
  EXPECT_EQ(r.bottom - r.top, want.height);
  EXPECT_EQ(r.left, want.x);
  EXPECT_EQ(r.top, want.y);
  // The equalities above only show that the window went where PlaceWindow said; this checks that
  // the place itself is on the usable screen.
  EXPECT_TRUE(r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom)
      << "inside the work area";
  wchar_t cls[64];
  GetClassNameW(w.bar, cls, 64);
  EXPECT_EQ(std::wstring(cls), L"msctls_progress32");
  EXPECT_EQ(SendMessageW(w.bar, PBM_GETPOS, 0, 0), 0);
  // With FALSE, PBM_GETRANGE returns the upper limit, here the total passed to Step.
  EXPECT_EQ(SendMessageW(w.bar, PBM_GETRANGE, FALSE, 0), 9);
  // Only the low 16 bits are compared, where the edit box's own ES_ styles lie. The upper half
  // also carries WS_CHILD and WS_VISIBLE, which every control is given.
  EXPECT_EQ(static_cast<uint32_t>(GetWindowLongW(w.log, GWL_STYLE)) & 0x0000FFFFu, kLogBoxStyle & 0xFFFFu);

  f->UI()->Detail("Payload checked.");
  f->UI()->Warn("The port was busy.");
  f->UI()->Step(4, 9, "Making a backup");
  // The position comes from the step's number, not from how many steps were announced: going from
  // step 1 straight to 4 gives 4 - 1 = 3.
  EXPECT_EQ(SendMessageW(w.bar, PBM_GETPOS, 0, 0), 3) << "the steps already finished";
  EXPECT_EQ(textOf(w.log),
            "Step 1 of 9: Checking this computer\r\n   Payload checked.\r\n   Note: The port was busy.\r\n"
            "Step 4 of 9: Making a backup\r\n");

  // SendMessageW returns only when the window procedure has answered, so no pause is needed before
  // the check. SC_CLOSE, the system menu's way to close, reaches the same refusal because
  // DefWindowProcW turns it into WM_CLOSE.
  SendMessageW(w.main, WM_CLOSE, 0, 0);
  SendMessageW(w.main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(IsWindow(w.main)) << "closing is refused while the run goes on";

  auto res = failedRun(true,
                       "The new version did not start. Nothing has been lost: your previous working version has been "
                       "restored. Your settings and saved data are as they were.");
  f->Finish(res);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, FinishMessage(res));
  EXPECT_EQ(boxes[0].flags, static_cast<uint32_t>(MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST));
  // Finish posts WM_CLOSE once allowClose is set and then waits for the message loop to end, up to
  // loopEndWait, so the window is already gone here.
  EXPECT_FALSE(IsWindow(w.main)) << "Finish closes the window after the box";
}

TEST(ProgressWindow, RunThatFailsBeforeItsFirstStep) {
  std::string heading, log;
  int pos = -1;
  auto f = newWindowFront(false, {.boxHook = [&](const std::string&, uint32_t) {
                                     // The controls have to be read inside the hook: it runs after
                                     // Finish has filled them and before Finish closes the window.
                                     Window w = findWindow();
                                     heading = textOf(w.heading);
                                     log = textOf(w.log);
                                     pos = static_cast<int>(SendMessageW(w.bar, PBM_GETPOS, 0, 0));
                                     return IDOK;
                                   }});
  auto res = failedRun(false, "The installer is damaged. Nothing was changed.");
  f->Finish(res);
  EXPECT_EQ(heading, "Not installed");
  // The leading CR LF is the empty line Finish logs to set the message apart. Each bare line break
  // of the message then gains a CR, and the last CR LF ends the entry.
  EXPECT_EQ(log,
            "\r\nThe installer is damaged. Nothing was changed.\r\n\r\nIf you need help, send the file install.log "
            "from:\r\nC:\\Brightledge\\EPOS\\data\\logs\\install.log\r\n")
      << "the log box breaks lines at CR LF only";
  // A failure does not move the bar, so it stays where a new one starts.
  EXPECT_EQ(pos, 0);
}

TEST(ProgressWindow, SuccessFillsTheBar) {
  int pos = -1, high = -1;
  std::string heading, step;
  uint32_t flags = 0;
  auto f = newWindowFront(false, {.boxHook = [&](const std::string&, uint32_t fl) {
                                     Window w = findWindow();
                                     pos = static_cast<int>(SendMessageW(w.bar, PBM_GETPOS, 0, 0));
                                     high = static_cast<int>(SendMessageW(w.bar, PBM_GETRANGE, FALSE, 0));
                                     heading = textOf(w.heading);
                                     step = textOf(w.step);
                                     flags = fl;
                                     return IDOK;
                                   }});
  f->UI()->Step(1, 9, "Checking this computer");
  engine::Result r;
  r.OK = true;
  // Neither the heading nor the message looks at Mode: OK without NeedsBrowser gives "All done"
  // for a check as well.
  r.Mode = "check:upgrade";
  r.Plain = "This computer is ready.";
  f->Finish(r);
  EXPECT_EQ(heading, "All done");
  EXPECT_EQ(step, "This computer is ready.");
  // Step 1 of 9 had left the bar at 0. Finish ends by setting the range to 0..1 and the position
  // to 1, so the bar reads full however many steps were announced.
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(high, 1);
  EXPECT_EQ(flags, static_cast<uint32_t>(MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST));
}

TEST(ProgressWindow, ConfirmAsksYesOrNo) {
  for (int answer : {IDYES, IDNO}) {
    Box seen;
    auto f = newWindowFront(false, {.boxHook = [&](const std::string& t, uint32_t fl) {
                                       seen = {t, fl};
                                       return answer;
                                     }});
    EXPECT_EQ(f->Confirm(kConfirmText), answer == IDYES);
    // The box gets the text whole; only the spoken prompt is cut before "Continue?".
    EXPECT_EQ(seen.text, kConfirmText);
    EXPECT_EQ(seen.flags, static_cast<uint32_t>(MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND | MB_TOPMOST));
    EXPECT_EQ(FindWindowW(kWindowClass, nullptr), nullptr) << "the question comes before the window";
  }
}

// The height of a label's text as the label draws it, in its own font and width.
int drawnHeight(HWND label) {
  RECT area;
  GetClientRect(label, &area);
  HDC dc = GetDC(label);
  // WM_GETFONT gives the font setStep chose last, so the measurement follows a sentence that was
  // set smaller.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  std::wstring text = Widen(textOf(label));
  RECT r{0, 0, area.right, 0};
  // DT_CALCRECT draws nothing: it keeps the width and moves r.bottom down to the height the
  // wrapped text needs. The flags must match those in setStep, or the two would break lines
  // differently.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
  // The label's font must not stay selected in the device context when it is released.
  SelectObject(dc, old);
  ReleaseDC(label, dc);
  return r.bottom - r.top;
}

// A failure sentence longer than the step label holds: the label shows what fits, whole lines
// only; the log box and the final box have every word.
TEST(ProgressWindow, LongSentencesFitTheStepLabel) {
  const std::string plain =
      "The print bridge could not be started because another program is using its port on this computer. Nothing "
      "has been lost: your previous working version has been restored. Your settings and saved data are as they "
      "were. Please close the other program, or ask Brightledge to choose another port, and run the installer "
      "again.";
  std::string label, log, boxText;
  int drawn = 0, room = 0;
  auto f = newWindowFront(false, {.boxHook = [&](const std::string& t, uint32_t) {
                                     Window w = findWindow();
                                     label = textOf(w.step);
                                     log = textOf(w.log);
                                     drawn = drawnHeight(w.step);
                                     RECT area;
                                     GetClientRect(w.step, &area);
                                     room = area.bottom;
                                     boxText = t;
                                     return IDOK;
                                   }});
  f->UI()->Step(8, 9, "Starting Brightledge EPOS and testing it");
  Window w = findWindow();
  ASSERT_NE(w.step, nullptr);
  // Shows that the cut text below comes from the sentence's length and not from a label too small
  // for ordinary titles.
  EXPECT_EQ(textOf(w.step), "Step 8 of 9: Starting Brightledge EPOS and testing it") << "a step title fits whole";
  auto res = failedRun(true, plain);
  f->Finish(res);
  EXPECT_GT(room, 0);
  EXPECT_LE(drawn, room) << "the label's text fits its height: " << label;
  EXPECT_NE(label, plain) << "this sentence is too long for the label in any of its fonts";
  // The ellipsis character in UTF-8, three bytes, so the checks below take three bytes off the end
  // of the label.
  const std::string ellipsis = "\xE2\x80\xA6";
  ASSERT_GT(label.size(), ellipsis.size());
  EXPECT_EQ(label.substr(label.size() - ellipsis.size()), ellipsis);
  // What stands before the ellipsis must be the exact beginning of the sentence: shortened, never
  // reworded.
  EXPECT_EQ(plain.rfind(label.substr(0, label.size() - ellipsis.size()), 0), 0u) << label;
  // The sentence has no line breaks of its own, so appendLog adds none inside it and it can be
  // searched for in one piece.
  EXPECT_NE(log.find(plain), std::string::npos) << "the log box has the whole sentence";
  EXPECT_EQ(boxText, FinishMessage(res));
}

TEST(ProgressWindow, Headings) {
  struct Case {
    bool ok, rolledBack, restored;
    std::string plain, want;
    bool needsBrowser = false;
  };
  const Case cases[] = {
      {true, false, false, "Done.", "All done"},
      // Installed, but the till cannot open yet: not "All done" beside a sentence that says so.
      {true, false, false, "Brightledge EPOS is installed. The till can open once Google Chrome or Microsoft Edge "
       "is on this computer.", "Installed", true},
      {false, false, false, "Nothing was changed.", "Not installed"},
      {false, true, true, "It failed. Nothing has been lost: your previous working version has been restored.",
       "Restored your previous version"},
      {false, true, false,
       "It failed. The installer could not fully put things back. Your backup is safe at C:\\b. Please ask "
       "Brightledge for help.",
       "Could not restore everything"},
      // The engine's outcome decides, not the wording of its sentence.
      {false, true, false, "It failed.", "Could not restore everything"},
      {false, true, true, "The installer could not fully put things back.", "Restored your previous version"},
  };
  for (const auto& c : cases) {
    // FinishHeading needs no window, so the results are built by hand. OK is looked at first, then
    // RolledBack, then Restored: a failed run with RolledBack true and Restored false passes the
    // first two and ends at "Could not restore everything".
    engine::Result r;
    r.OK = c.ok;
    r.RolledBack = c.rolledBack;
    r.Restored = c.restored;
    r.Plain = c.plain;
    r.NeedsBrowser = c.needsBrowser;
    EXPECT_EQ(FinishHeading(r), c.want) << c.plain;
  }
}

TEST(Speech, LinesAndAMissingPowerShell) {
  // Each CR and each LF becomes one space, so the CR LF pair leaves two, and a single LF is added
  // at the end. A text with breaks in it thus stays one line.
  EXPECT_EQ(SpeechLine("Step one\r\nof two\n"), "Step one  of two \n");
  EXPECT_EQ(SpeechLine("Note. Printer offline"), "Note. Printer offline\n");
  auto t0 = std::chrono::steady_clock::now();
  auto spk = newSpeaker({.closeLimit = std::chrono::milliseconds(6000)});
  // A result of 0 means the search path has no powershell.exe. newSpeaker must then return null,
  // which the front end takes as having no speech.
  if (SearchPathW(nullptr, L"powershell.exe", nullptr, 0, nullptr, nullptr) == 0) {
    EXPECT_EQ(spk, nullptr) << "no PowerShell: no speaker, nothing reported";
  } else if (spk) {
    spk->Say("Test.");
    spk->Close();
    // A late sentence must be harmless once the speaker is closed.
    spk->Say("after closing: nothing");
    // The clock started before newSpeaker, so the limit covers starting, speaking and closing
    // together. It is well above the 6 seconds of closeLimit to leave room for a slow start.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));
  }
}

}  // namespace
}  // namespace bl::installer
