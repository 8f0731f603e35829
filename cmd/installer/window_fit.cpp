#include "cmd/installer/window_fit.h"

#include <algorithm>
#include <vector>

namespace bl::installer {

namespace {
constexpr int kWidth = 640, kHeight = 500;  // at 96 dots per inch
constexpr const char* kEllipsis = "\xE2\x80\xA6";
}  // namespace

Placement PlaceWindow(int screenDpi, int workLeft, int workTop, int workWidth, int workHeight) {
  Placement p;
  p.dpi = screenDpi > 0 ? screenDpi : 96;
  if (workWidth > 0 && workHeight > 0)
    p.dpi = std::max(1, std::min({p.dpi, workWidth * 96 / kWidth, workHeight * 96 / kHeight}));
  p.width = kWidth * p.dpi / 96;
  p.height = kHeight * p.dpi / 96;
  p.x = workLeft + std::max(0, (workWidth - p.width) / 2);
  p.y = workTop + std::max(0, (workHeight - p.height) / 2);
  return p;
}

Fitted FitText(const std::string& text, size_t fonts, int height,
               const std::function<int(size_t font, const std::string& text)>& measure) {
  if (fonts == 0) return {0, text};
  for (size_t f = 0; f < fonts; f++)
    if (measure(f, text) <= height) return {f, text};
  // The smallest font, and as many whole words as fit before the ellipsis.
  const size_t small = fonts - 1;
  std::vector<size_t> ends;  // where each word ends
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] != ' ' && (i + 1 == text.size() || text[i + 1] == ' ')) ends.push_back(i + 1);
  auto cut = [&](size_t words) { return text.substr(0, ends[words - 1]) + kEllipsis; };
  size_t lo = 1, hi = ends.size();  // the most words that fit lies in [lo, hi]
  if (ends.empty() || measure(small, cut(1)) > height) return {small, ends.empty() ? text : cut(1)};
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (measure(small, cut(mid)) <= height)
      lo = mid;
    else
      hi = mid - 1;
  }
  return {small, cut(lo)};
}

}  // namespace bl::installer
