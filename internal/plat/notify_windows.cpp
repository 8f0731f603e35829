/*
 * Shows the launcher's messages and questions as Windows message boxes, each holding the caller
 * until it is closed.
 */
#include <windows.h>

#include "internal/plat/notify.h"
#include "internal/base/utf16.h"

namespace bl {

void Notify(const std::string& text, const NotifyOptions&) {
  // MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND.
  constexpr UINT kStyle = 0x00010040;
  static_assert(kStyle == (MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND));
  MessageBoxW(nullptr, Widen(text).c_str(), L"Brightledge EPOS", kStyle);
}

bool Ask(const std::string& text) {
  constexpr UINT kStyle = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_SETFOREGROUND;
  // MessageBoxW returns 0 when it fails, which also counts as no.
  return MessageBoxW(nullptr, Widen(text).c_str(), L"Brightledge EPOS", kStyle) == IDYES;
}

}  // namespace bl
