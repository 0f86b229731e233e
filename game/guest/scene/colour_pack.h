#pragma once
// The console's colour packing, shared by every vertex that carries a packed
// colour: per channel p = 3.0 - K x c in single precision (one fused step),
// the byte 0 below 3.0 (or not a number), 255 above 3.0 + 255 x 2^-22, else
// the low eight bits of p's encoding. The word is alpha << 24 | red << 16 |
// green << 8 | blue.
#include <bit>
#include <cmath>
#include <cstdint>

#include "game/guest/image_data.h"
#include "runtime/rex/host_fma.h"

namespace zt::guest::scene {

// The byte in a full word, without branches, so that loops of it vectorise.
REX_ALWAYS_INLINE uint32_t PackColourLaneWord(float c, float scale) {
  constexpr float kBase = 3.0f;
  constexpr uint32_t kTopBits = 0x404000FFu;  // 3.0 + 255 x 2^-22
  const float p = std::fma(-c, scale, kBase);
  const uint32_t high = p > std::bit_cast<float>(kTopBits) ? 0xFFu : 0u, keep = p >= kBase ? 0xFFu : 0u;
  return ((std::bit_cast<uint32_t>(p) & 0xFFu) | high) & keep;
}
inline uint8_t PackColourLane(float c, float scale) { return uint8_t(PackColourLaneWord(c, scale)); }

// The four factors of ColourPackScale (red, green, blue, alpha).
struct ColourPackScale {
  float k[4];
  static ColourPackScale Load(const rex::Memory& m) {
    return {{image::Read(m, image::kColourPackScaleX), image::Read(m, image::kColourPackScaleY),
             image::Read(m, image::kColourPackScaleZ), image::Read(m, image::kColourPackScaleW)}};
  }
};

// Packs (red, green, blue, alpha).
inline uint32_t PackColour(const float rgba[4], const ColourPackScale& s) {
  return uint32_t(PackColourLane(rgba[3], s.k[3])) << 24 | uint32_t(PackColourLane(rgba[0], s.k[0])) << 16 |
         uint32_t(PackColourLane(rgba[1], s.k[1])) << 8 | uint32_t(PackColourLane(rgba[2], s.k[2]));
}

}  // namespace zt::guest::scene
