#pragma once
// What a screenshot of the launcher's window must show: a drawn interface,
// not a cleared or empty picture, with its tab bar at the top: the line
// under the tabs, in the selected tab's pink, across the window.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/game/png_read.h"

namespace zt::launcher::test {

// The selected tab's colour, (0.96, 0.26, 0.55) at 0.85 over the window's
// background (0.055, 0.06, 0.10), in 8-bit channels as both windows show it.
inline constexpr std::array<int, 3> kSelectedTab = {211, 60, 125};
inline constexpr std::array<int, 3> kWindowBackground = {14, 15, 26};

inline bool Near(const std::array<uint8_t, 4>& pixel, const std::array<int, 3>& colour, int tolerance) {
  for (int i = 0; i < 3; ++i) {
    if (std::abs(int(pixel[size_t(i)]) - colour[size_t(i)]) > tolerance) return false;
  }
  return true;
}

// Empty when the picture shows the window as it should; otherwise what is
// missing.
inline std::string LauncherScreenshotFault(const testing::PngImage& image) {
  if (image.width < 200 || image.height < 150) {
    return "the picture is " + std::to_string(image.width) + " x " + std::to_string(image.height);
  }
  // Not blank: text, frames and buttons stand apart from the background.
  size_t drawn = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) drawn += Near(image.At(x, y), kWindowBackground, 24) ? 0 : 1;
  }
  const size_t pixels = size_t(image.width) * image.height;
  if (drawn * 100 < pixels * 4) {
    return "the picture is blank: " + std::to_string(drawn) + " of " + std::to_string(pixels) +
           " pixels differ from the window's background";
  }
  // The tab bar: a row of the top quarter that the line under the tabs
  // crosses for at least half the window's width.
  uint32_t longest = 0;
  for (uint32_t y = 0; y < image.height / 4; ++y) {
    uint32_t run = 0;
    for (uint32_t x = 0; x < image.width; ++x) {
      run = Near(image.At(x, y), kSelectedTab, 12) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  if (longest < image.width / 2) {
    return "no tab bar at the top: the longest run of the selected tab's colour is " + std::to_string(longest) +
           " pixels";
  }
  return {};
}

}  // namespace zt::launcher::test
