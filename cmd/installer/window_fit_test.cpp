// The progress window's placement on real screens and the step label's fitted sentence.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "cmd/installer/window_fit.h"

namespace bl::installer {
namespace {

TEST(PlaceWindow, InsideTheWorkAreaAtEveryScale) {
  struct Case {
    const char* name;
    int dpi, left, top, width, height;  // the screen's setting and its work area
    Placement want;
  } cases[] = {
      {"100 %, 1024 x 768", 96, 0, 0, 1024, 768, {192, 134, 640, 500, 96}},
      {"150 %, 1920 x 1040", 144, 0, 0, 1920, 1040, {480, 145, 960, 750, 144}},
      // 1280 x 1000 would run 140 pixels off the bottom: the largest layout that fits instead.
      {"200 %, 1280 x 900 with a 40-pixel taskbar", 192, 0, 0, 1280, 860, {90, 0, 1100, 859, 165}},
      {"taskbar at the top", 96, 0, 40, 1024, 728, {192, 154, 640, 500, 96}},
      {"a small screen, 800 x 480", 96, 0, 0, 800, 480, {93, 0, 613, 479, 92}},
      {"a second screen to the left", 96, -1280, 0, 1280, 1024, {-960, 262, 640, 500, 96}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Placement p = PlaceWindow(c.dpi, c.left, c.top, c.width, c.height);
    EXPECT_EQ(p.dpi, c.want.dpi);
    EXPECT_EQ(p.width, c.want.width);
    EXPECT_EQ(p.height, c.want.height);
    EXPECT_EQ(p.x, c.want.x);
    EXPECT_EQ(p.y, c.want.y);
    EXPECT_GE(p.x, c.left);
    EXPECT_GE(p.y, c.top);
    EXPECT_LE(p.x + p.width, c.left + c.width);
    EXPECT_LE(p.y + p.height, c.top + c.height);
  }
}

// A label of fixed-width type: font f sets `perLine[f]` characters on a line of `lineHeight[f]`
// pixels, breaking lines between words as the window's label does.
struct Typewriter {
  std::vector<size_t> perLine;
  std::vector<int> lineHeight;
  int operator()(size_t font, const std::string& text) const {
    std::istringstream words(text);
    std::string w;
    int lines = 0;
    size_t used = 0;
    while (words >> w) {
      if (lines == 0 || used + 1 + w.size() > perLine[font]) {
        lines++;
        used = w.size();
      } else {
        used += 1 + w.size();
      }
    }
    return lines * lineHeight[font];
  }
};

TEST(FitText, TheLargestFontThatHoldsItElseAnEllipsisAtAWordBoundary) {
  const Typewriter type{{20, 25, 30}, {30, 25, 21}};  // three fonts; the label is 64 pixels high
  const std::string shortText = "Step 3 of 9: Stopping the till";
  const std::string threeLines = "The new version did not start. Nothing has been lost so far.";  // 60 characters
  const std::string long_ =
      "The new version did not start. Nothing has been lost: your previous working version has been restored. Your "
      "settings and saved data are as they were.";

  auto a = FitText(shortText, 3, 64, type);
  EXPECT_EQ(a.font, 0u);
  EXPECT_EQ(a.text, shortText);

  auto b = FitText(threeLines, 3, 64, type);
  EXPECT_EQ(b.font, 2u) << "two lines of 30 at 21 pixels; three of 20 or 25 would not fit";
  EXPECT_EQ(b.text, threeLines);

  auto c = FitText(long_, 3, 64, type);
  EXPECT_EQ(c.font, 2u);
  const std::string ellipsis = "\xE2\x80\xA6";
  ASSERT_GT(c.text.size(), ellipsis.size());
  ASSERT_EQ(c.text.substr(c.text.size() - ellipsis.size()), ellipsis);
  const std::string kept = c.text.substr(0, c.text.size() - ellipsis.size());
  EXPECT_EQ(long_.rfind(kept, 0), 0u) << "the start of the sentence, unchanged";
  EXPECT_EQ(long_[kept.size()], ' ') << "cut between words";
  EXPECT_LE(type(2, c.text), 64);
  const size_t next = long_.find(' ', kept.size() + 1);
  EXPECT_GT(type(2, long_.substr(0, next) + ellipsis), 64) << "one more word would not fit: " << c.text;

  // Nothing at all fits in the largest font.
  EXPECT_EQ(FitText("", 3, 64, type).font, 0u);
}

}  // namespace
}  // namespace bl::installer
