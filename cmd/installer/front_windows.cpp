// The installer's front end on Windows: the progress window on a thread of its own, message
// boxes on the caller's thread, and spoken progress.
//
// The window thread owns the window and runs its message loop for its whole life, because
// Windows delivers a window's messages only to the thread that made it. The main thread (the
// engine's) changes the controls only through window messages, which Windows hands to the
// window thread. The boxes have no owner, so the window keeps painting while one is open.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cmd/installer/front.h"
#include "cmd/installer/front_window.h"
#include "cmd/installer/speech.h"
#include "cmd/installer/window_fit.h"
#include "internal/base/utf16.h"

namespace bl::installer {
namespace {

// The common controls (for the progress bar) are loaded only when a window is made. Linked
// in, their start-up (themes, and through them the display driver and the fonts) would run
// in every run, silent ones too, before the program's first line. The library's name finds
// version 6, which the program's manifest asks for.
void loadProgressBar() {
  using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  HMODULE lib = LoadLibraryW(L"comctl32.dll");
  if (!lib) return;  // the bar's class is then missing; the window's texts still show
  auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(lib, "InitCommonControlsEx")));
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  if (init) init(&icc);
}

// The window's own state, reached from its window procedure through the window
// (GWLP_USERDATA, set from CreateWindowExW's parameter). The window thread holds it for as
// long as the window's loop runs, so it outlives the window whatever becomes of the front.
struct WindowState {
  // Set once by Finish; until then the window ignores every request to close it.
  std::atomic<bool> allowClose{false};
};

LRESULT CALLBACK wndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrW(w, GWLP_USERDATA));
  switch (msg) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_CLOSE:
      if (state && state->allowClose.load()) DestroyWindow(w);
      return 0;  // the close button and Alt+F4 do nothing while the installation runs
    default:
      return DefWindowProcW(w, msg, wp, lp);
  }
}

// Sizes are given for 96 dots per inch. The program is DPI-aware at system level, so Windows
// does not stretch the window: on a larger setting every size and font grows by the same
// factor, so the text keeps its size on the screen, unless the window would then not fit the
// work area (PlaceWindow).
int scaled(int px, int dpi) { return MulDiv(px, dpi, 96); }

int screenDpi() {
  HDC dc = GetDC(nullptr);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi : 96;
}

HFONT font(int height, int weight, int dpi) {
  return CreateFontW(-scaled(height, dpi), 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0,
                     CLEARTYPE_QUALITY, 0, L"Segoe UI");
}

class winFront final : public Front, public engine::UI {
 public:
  winFront(bool silent, const FrontOptions& o) : silent_(silent), o_(o) {
    if (!silent_) spk_ = newSpeaker();
  }

  ~winFront() override {
    if (thread_.joinable()) thread_.detach();  // a loop that did not end is left to the process's end
  }

  bool Confirm(const std::string& text) override {
    const std::string tail = "\n\nContinue?";
    auto cut = text.find(tail);
    say((cut == std::string::npos ? text : text.substr(0, cut)) + " Press Y or Enter for yes, N for no.");
    return box(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
  }

  engine::UI* UI() override { return this; }

  void Step(int number, int total, const std::string& title) override {
    ensureWindow();
    const std::string text = "Step " + std::to_string(number) + " of " + std::to_string(total) + ": " + title;
    if (HWND w = hwnd_.load()) {
      setStep(text);
      SetWindowTextW(w, Widen("Brightledge EPOS installer - " + text).c_str());
      SendMessageW(bar_.load(), PBM_SETRANGE32, 0, total);
      SendMessageW(bar_.load(), PBM_SETPOS, number - 1, 0);  // the steps already finished
    }
    appendLog(text);
    say(title);
  }

  void Detail(const std::string& text) override { appendLog("   " + text); }

  void Warn(const std::string& text) override {
    appendLog("   Note: " + text);
    say("Note. " + text);
  }

  void Finish(const engine::Result& r) override {
    if (silent_) return;
    ensureWindow();  // a run that failed before its first step still shows the window
    const std::string message = FinishMessage(r);
    if (HWND w = hwnd_.load()) {
      SetWindowTextW(heading_.load(), Widen(FinishHeading(r)).c_str());
      setStep(r.Plain);  // fitted; the whole sentence is in the log box and the box
      if (r.OK) {
        HWND bar = bar_.load();
        SendMessageW(bar, PBM_SETPOS, 9, 0);
        SendMessageW(bar, PBM_SETRANGE32, 0, 1);
        SendMessageW(bar, PBM_SETPOS, 1, 0);
      }
      appendLog("");
      appendLog(message);
      (void)w;
    }
    say(r.Plain);
    box(message, r.OK ? MB_ICONINFORMATION : MB_ICONERROR);
    state_->allowClose.store(true);
    if (HWND w = hwnd_.load()) {
      PostMessageW(w, WM_CLOSE, 0, 0);
      if (loopDone_.valid()) loopDone_.wait_for(o_.loopEndWait);
    }
    if (spk_) spk_->Close();  // lets the last sentence finish
  }

 private:
  void say(const std::string& text) {
    if (spk_) spk_->Say(text);
  }

  int box(const std::string& text, UINT flags) {
    if (o_.boxHook) return o_.boxHook(text, flags | MB_SETFOREGROUND | MB_TOPMOST);
    return MessageBoxW(nullptr, Widen(text).c_str(), L"Brightledge EPOS", flags | MB_SETFOREGROUND | MB_TOPMOST);
  }

  // The step label's text in the largest of the step fonts that holds it, or cut at a word
  // with an ellipsis in the smallest: a long failure sentence must not be cut through a line.
  void setStep(const std::string& text) {
    HWND label = stepLbl_.load();
    if (!label || stepFonts_.empty()) return;
    RECT area{};
    GetClientRect(label, &area);
    HDC dc = GetDC(label);
    auto measure = [&](size_t f, const std::string& t) {
      HGDIOBJ old = SelectObject(dc, stepFonts_[f]);
      RECT r{0, 0, area.right, 0};
      std::wstring w = Widen(t);
      // As the label draws its text: broken between words, tabs expanded.
      DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
      SelectObject(dc, old);
      return static_cast<int>(r.bottom - r.top);
    };
    const Fitted fit = FitText(text, stepFonts_.size(), area.bottom, measure);
    ReleaseDC(label, dc);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(stepFonts_[fit.font]), FALSE);
    SetWindowTextW(label, Widen(fit.text).c_str());
  }

  void appendLog(const std::string& line) {
    HWND log = logBox_.load();
    if (!log) return;
    LRESULT len = SendMessageW(log, WM_GETTEXTLENGTH, 0, 0);
    SendMessageW(log, EM_SETSEL, len, len);
    // A multi-line edit box breaks lines only at CR LF; the final message has bare line breaks.
    std::string crlf;
    for (char c : line) {
      if (c == '\n' && (crlf.empty() || crlf.back() != '\r')) crlf += '\r';
      crlf += c;
    }
    std::wstring text = Widen(crlf + "\r\n");
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  }

  // The first caller starts the window thread and waits for it; a second caller waits for
  // the first (call_once blocks it until the first has returned).
  void ensureWindow() {
    if (silent_) return;
    std::call_once(once_, [this] {
      std::promise<void> ready;
      auto readyGiven = ready.get_future();
      std::promise<void> done;
      loopDone_ = done.get_future();
      thread_ = std::thread([this, r = std::move(ready), d = std::move(done), s = state_]() mutable {
        windowThread(r, d, s);
      });
      readyGiven.wait_for(o_.readyWait);
    });
  }

  void windowThread(std::promise<void>& ready, std::promise<void>& loopDone, const std::shared_ptr<WindowState>& state) {
    struct GiveDone {
      std::promise<void>& p;
      ~GiveDone() { p.set_value(); }
    } onEveryWayOut{loopDone};

    HINSTANCE inst = GetModuleHandleW(nullptr);
    loadProgressBar();
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = wndProc;
    wc.hInstance = inst;
    wc.hCursor = arrow;
    wc.hIcon = static_cast<HICON>(LoadImageW(inst, MAKEINTRESOURCEW(kProductIconId), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    wc.hIconSm = static_cast<HICON>(LoadImageW(inst, MAKEINTRESOURCEW(kProductIconId), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);  // a failure shows up as a window that cannot be made

    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);  // the screen without the taskbar
    const Placement at = PlaceWindow(screenDpi(), work.left, work.top, work.right - work.left, work.bottom - work.top);
    const int dpi = at.dpi, x = at.x, y = at.y, width = at.width, height = at.height;
    HWND w = CreateWindowExW(0, kWindowClass, L"Brightledge EPOS installer", kWindowStyle, x, y, width, height,
                             nullptr, nullptr, inst, state.get());
    if (!w) {
      ready.set_value();  // no window: the front end goes on without one
      return;
    }

    // The window's own icons too, which other programs (the task switcher) ask the window for.
    if (wc.hIcon) SendMessageW(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(wc.hIcon));
    if (wc.hIconSm) SendMessageW(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(wc.hIconSm));

    HFONT headingFont = font(30, FW_BOLD, dpi), logFont = font(17, FW_NORMAL, dpi);
    // The step font, and smaller ones down to the log's size for sentences that need them.
    for (int px : {22, 20, 18, 17}) stepFonts_.push_back(font(px, FW_NORMAL, dpi));
    HFONT stepFont = stepFonts_.front();
    auto control = [&](const wchar_t* cls, const wchar_t* text, DWORD style, int cx, int cy, int cw, int ch, HFONT f) {
      HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, scaled(cx, dpi), scaled(cy, dpi),
                               scaled(cw, dpi), scaled(ch, dpi), w, nullptr, inst, nullptr);
      if (c && f) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
      return c;
    };
    heading_.store(control(L"STATIC", L"Brightledge EPOS", 0, 24, 18, 580, 44, headingFont));
    stepLbl_.store(control(L"STATIC", L"Getting started...", 0, 24, 72, 580, 64, stepFont));
    bar_.store(control(PROGRESS_CLASSW, L"", 0, 24, 144, 580, 26, nullptr));
    logBox_.store(control(L"EDIT", L"", kLogBoxStyle, 24, 186, 580, 250, logFont));
    SendMessageW(bar_.load(), PBM_SETRANGE32, 0, 9);

    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    SetForegroundWindow(w);
    hwnd_.store(w);
    ready.set_value();

    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }

  const bool silent_;
  const FrontOptions o_;
  std::once_flag once_;
  std::thread thread_;
  std::future<void> loopDone_;
  // Written once by the window thread before it gives `ready`; zero means absent.
  std::atomic<HWND> hwnd_{nullptr}, heading_{nullptr}, stepLbl_{nullptr}, bar_{nullptr}, logBox_{nullptr};
  std::vector<HFONT> stepFonts_;  // largest first; made before `ready`, read only after it
  std::unique_ptr<Speaker> spk_;
  std::shared_ptr<WindowState> state_ = std::make_shared<WindowState>();
};

}  // namespace

std::string FinishHeading(const engine::Result& r) {
  if (r.OK) return r.NeedsBrowser ? "Installed" : "All done";
  if (!r.RolledBack) return "Not installed";
  // A rollback that could not put everything back must not claim that it did.
  return r.Restored ? "Restored your previous version" : "Could not restore everything";
}

std::unique_ptr<Front> newWindowFront(bool silent, const FrontOptions& o) {
  return std::make_unique<winFront>(silent, o);
}

std::unique_ptr<Front> newFront(bool silent) { return newWindowFront(silent, {}); }

void ShowHelp(const std::string& text) {
  // A windowed program gets standard handles only from a caller that hands them over (a
  // console, a redirection); otherwise they are absent or name nothing.
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) {
    DWORD wrote = 0;
    if (WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr)) return;
  }
  MessageBoxW(nullptr, Widen(text).c_str(), L"Brightledge EPOS", MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

}  // namespace bl::installer
