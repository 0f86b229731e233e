#pragma once
// What the windowed tests check in a frame captured from the game program:
// the captured image kept among the build's test artifacts, where the
// interface space lands in it, how many colours it shows, and the share of
// the city's facade region that shows the facade's colour.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "tests/game/png_read.h"
#include "tests/support/title_menu.h"
#include "tools/synthetic_city.h"

namespace zt::testing {

// The console's frame, which a run drawn at 1/divisor of its size
// captures at 1/divisor in both directions.
inline constexpr uint32_t kConsoleWidth = 1280, kConsoleHeight = 720;

// The flags of every windowed run whose frame is checked: the game's clock
// moves a 60th of a second at each present, so that a frame number is the
// same moment in every run however slowly software OpenGL draws, and plain
// texture filtering, which software OpenGL draws about three times faster.
// A divisor above 1 draws the frame at 1/divisor of the console's size:
// software OpenGL's time goes mostly to the pixels.
inline std::vector<std::string> SteppedWindowFlags(int divisor = 1) {
  std::vector<std::string> flags = {"--frame_step_ms=16.6666667", "--anisotropic_override=0", "--audio_device=null"};
  if (divisor > 1) flags.push_back("--draw_resolution_divisor=" + std::to_string(divisor));
  return flags;
}

// Copies `capture` into `folder`, by default the frame capture's artifacts
// folder.
inline void KeepCapturedFrame(const std::filesystem::path& capture,
                              const std::filesystem::path& folder = ZT_FRAME_ARTIFACTS) {
  std::error_code ec;
  const std::filesystem::path kept = folder / capture.filename();
  std::filesystem::create_directories(kept.parent_path(), ec);
  std::filesystem::copy_file(capture, kept, std::filesystem::copy_options::overwrite_existing, ec);
  EXPECT_FALSE(ec) << ec.message();
  std::cout << "[ artifact ] captured frame kept at " << kept.string() << "\n";
}

// The frame captured at `capture`, kept in `folder` and read: nullopt when
// there is none, or when it is not the console's frame at 1/divisor of its
// size (1280 x 720 at 1).
inline std::optional<PngImage> KeepAndReadCapturedFrame(const std::filesystem::path& capture,
                                                        const std::filesystem::path& folder, int divisor = 1) {
  if (!std::filesystem::exists(capture)) return std::nullopt;
  KeepCapturedFrame(capture, folder);
  PngImage image;
  std::string error;
  EXPECT_TRUE(ReadPng(capture, &image, &error)) << error;
  const uint32_t width = kConsoleWidth / uint32_t(divisor), height = kConsoleHeight / uint32_t(divisor);
  EXPECT_EQ(image.width, width);
  EXPECT_EQ(image.height, height);
  if (image.width != width || image.height != height) return std::nullopt;
  return image;
}

// `pixels` of the console's 1280-wide frame in pixels of `image` (at least one).
inline uint32_t FramePixels(const PngImage& image, uint32_t pixels) {
  return std::max<uint32_t>(1, pixels * image.width / kConsoleWidth);
}

// How many colours a frame shows, over every other pixel of every other row.
inline size_t FrameColours(const PngImage& image) {
  std::set<std::array<uint8_t, 3>> colours;
  for (uint32_t y = 0; y < image.height; y += 2) {
    for (uint32_t x = 0; x < image.width; x += 2) {
      const auto p = image.At(x, y);
      colours.insert({p[0], p[1], p[2]});
    }
  }
  return colours.size();
}

// A rectangle of the interface space (x 0 to 640, y 0 to 480) in pixels of
// a frame of that size (by default the console's 1280 x 720): x lands on
// clip -0.75 to 0.75, y on 1 to -1.
struct PixelRect {
  uint32_t x0, y0, x1, y1;
};
inline PixelRect InterfaceToPixels(float x, float y, float w, float h, uint32_t width = kConsoleWidth,
                                   uint32_t height = kConsoleHeight) {
  auto px = [&](float u) { return uint32_t((u * 0.00234375f - 0.75f + 1.0f) * 0.5f * float(width)); };
  auto py = [&](float v) { return uint32_t((1.0f - (v * (-1.0f / 240.0f) + 1.0f)) * 0.5f * float(height)); };
  return {px(x), py(y), px(x + w), py(y + h)};
}

// The facade covers the middle of the picture: its half-size over its
// distance, through the front end's camera (at the origin looking along +z,
// a vertical field of view of 45 degrees over a 16:9 picture). The title's
// dark band (the interface's rows kTitleBandTop to kTitleBandBottom, full
// width) lies over its middle rows, and the water covers the picture from
// about its middle down, so the share is taken where the facade shows past
// both: of the middle half of its width, in its rows above the band and
// the water, a few pixels off every edge (the image passes blur them), the
// share of pixels of its colour (red over green and blue).
inline double FacadeShare(const PngImage& image) {
  constexpr float kCotHalfFov = 2.41421356f;
  const uint32_t edge = FramePixels(image, 8);
  const float half_x = zt::tools::kFacadeHalfSize / zt::tools::kFacadeDistance * kCotHalfFov * (9.0f / 16.0f);
  const float half_y = zt::tools::kFacadeHalfSize / zt::tools::kFacadeDistance * kCotHalfFov;
  const uint32_t rx = uint32_t(half_x * image.width / 4), ry = uint32_t(half_y * image.height / 2);
  const PixelRect band =
      InterfaceToPixels(0.0f, kTitleBandTop, 640.0f, kTitleBandBottom - kTitleBandTop, image.width, image.height);
  const uint32_t top = image.height / 2 - ry, bottom = image.height / 2 + ry;
  const uint32_t water = image.height / 2 - edge;
  const uint32_t rows[2][2] = {{top + edge, std::min(band.y0 - edge, water)},
                               {band.y1 + edge, std::min(bottom - edge, water)}};
  size_t facade = 0, seen = 0;
  for (const auto& r : rows) {
    for (uint32_t y = r[0]; y < r[1]; y += 2) {
      for (uint32_t x = image.width / 2 - rx; x < image.width / 2 + rx; x += 3) {
        const auto p = image.At(x, y);
        ++seen;
        facade += p[0] >= 0x60 && p[0] >= 2 * std::max(p[1], p[2]);
      }
    }
  }
  return seen ? double(facade) / double(seen) : 0.0;
}

}  // namespace zt::testing
