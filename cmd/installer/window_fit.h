// How the progress window fits real screens, kept free of Windows so that both systems test
// it: the window's size and place inside the work area, and a sentence fitted into the step
// label. The window (front_windows.cpp) measures with the label's own fonts.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace bl::installer {

// The window is laid out for 640 x 500 pixels at 96 dots per inch. Placement gives its outer
// rectangle and the dots per inch to lay it out for: the screen's own, unless the window would
// then not fit the work area (the screen without the taskbar); then the largest that fits, so
// every size and font shrinks together and nothing is cut off. Centred in the work area.
struct Placement {
  int x = 0, y = 0, width = 0, height = 0;
  int dpi = 96;
};
Placement PlaceWindow(int screenDpi, int workLeft, int workTop, int workWidth, int workHeight);

// A sentence fitted into a label of `height` pixels. `measure(font, text)` gives the height
// of the text broken into lines at the label's width with font number `font` (0 the largest,
// fonts - 1 the smallest). The first font in which the whole text fits is taken; when none
// does, the smallest, with the words at the end that do not fit replaced by an ellipsis.
struct Fitted {
  size_t font = 0;
  std::string text;
};
Fitted FitText(const std::string& text, size_t fonts, int height,
               const std::function<int(size_t font, const std::string& text)>& measure);

}  // namespace bl::installer
