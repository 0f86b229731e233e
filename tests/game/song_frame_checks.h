#pragma once
// What a frame captured during a song on the synthetic game copy shows,
// told apart by the copy's plain colours: the empty view (the sky's
// backdrop lies above the song's view), the water's flat grey, the city's
// red pieces, and the night sky that the bursts of hit notes light. The
// windowed rounds of the game's tests and the Windows program
// song_frame_check read frames with these.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "tests/game/png_read.h"

namespace zt::testing {

// `share` of the pixels of `image`.
inline size_t FrameShare(const PngImage& image, double share) {
  return size_t(double(image.width) * double(image.height) * share);
}

enum class Look { kEmpty, kWater, kCity, kOther };
inline Look LookOf(const std::array<uint8_t, 4>& p) {
  const int r = p[0], g = p[1], b = p[2];
  const int high = std::max({r, g, b}), low = std::min({r, g, b});
  if (high <= 3) return Look::kEmpty;
  if (high - low <= 4 && high <= 40) return Look::kWater;
  if (r >= g + 40 && r >= b + 40) return Look::kCity;
  return Look::kOther;
}

// Night sky: every channel below 16. Lit: a channel of 100 or more.
inline bool Dark(const std::array<uint8_t, 4>& p) { return p[0] < 16 && p[1] < 16 && p[2] < 16; }
inline bool Lit(const std::array<uint8_t, 4>& p) { return p[0] >= 100 || p[1] >= 100 || p[2] >= 100; }
// The pixels dark in `dark` that are lit in `lit` (frames of one size).
inline uint32_t LitOverDark(const PngImage& lit, const PngImage& dark) {
  uint32_t n = 0;
  for (uint32_t y = 0; y < lit.height; ++y) {
    for (uint32_t x = 0; x < lit.width; ++x) n += Dark(dark.At(x, y)) && Lit(lit.At(x, y));
  }
  return n;
}

// Empty when the city's red pieces cover more than a fiftieth of the
// frame; otherwise what is missing.
inline std::string CityFault(const PngImage& image) {
  size_t city = 0;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) city += LookOf(image.At(x, y)) == Look::kCity;
  }
  const size_t wanted = FrameShare(image, 1.0 / 50);
  if (city > wanted) return {};
  return "the city does not show: " + std::to_string(city) + " of its pixels, more than " + std::to_string(wanted) +
         " wanted";
}

// The frame of a round keyed with button A (`hit`) against the same frame
// of a round keyed with X (`missed`, which hits nothing): of the pixels
// dark in the other frame, the bursts of the hit notes light at least a
// hundredth of the frame more than the other way round (the rounds'
// cameras stand alike there; a camera shaken apart by a hit would shift
// the city's edges both ways, which the difference leaves out). Empty when
// they do; otherwise what is wrong.
inline std::string BurstFault(const PngImage& hit, const PngImage& missed) {
  if (hit.width != missed.width || hit.height != missed.height) {
    return "the frames differ in size: " + std::to_string(hit.width) + " x " + std::to_string(hit.height) +
           " and " + std::to_string(missed.width) + " x " + std::to_string(missed.height);
  }
  const uint32_t lit_by_hits = LitOverDark(hit, missed), lit_without = LitOverDark(missed, hit);
  if (lit_by_hits >= lit_without + FrameShare(hit, 1.0 / 100)) return {};
  return "no burst lights the sky: sky lit by A: " + std::to_string(lit_by_hits) +
         ", by X: " + std::to_string(lit_without) + ", at least " + std::to_string(FrameShare(hit, 1.0 / 100)) +
         " more wanted";
}

}  // namespace zt::testing
