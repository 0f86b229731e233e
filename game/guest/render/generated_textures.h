#pragma once
// The generated textures: a tileable 64 x 64 x 64 grey noise volume filled
// once, the 256 x 256 pre-pass surface and texture, and the clock the play
// and visualizer updates advance.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

struct GeneratedTextures {
  rex::be<uint32_t> noiseVolume;     // +0
  rex::be<uint32_t> prePassTexture;  // +4
  rex::be<uint32_t> prePassSurface;  // +8
  rex::be<float> clock;              // +12
};
static_assert(sizeof(GeneratedTextures) == 16);
static_assert(offsetof(GeneratedTextures, clock) == 12);

inline constexpr uint32_t kNoiseSize = 64;
inline constexpr uint32_t kNoiseFormat = 0x18280086;
inline constexpr uint32_t kPrePassSize = 256;
inline constexpr uint32_t kPrePassFormat = 0x18280186;

// Fills the object's four fields and the volume; gives `object`. A volume
// or pre-pass target that cannot be made ends the game with a message
// naming it: every frame needs them.
uint32_t CreateGeneratedTextures(rex::PPCContext& ctx, uint32_t object);
void FillNoiseVolume(rex::PPCContext& ctx, uint32_t volume);

// The noise's constants, read once from the image.
struct NoiseConstants {
  float zero, one, octave, scale, byte, hash, q3, q4, q5;
};
NoiseConstants ReadNoiseConstants(const rex::Memory& m);
// One sample of tileable value noise; `period` at least 1.
float PeriodicNoise(const NoiseConstants& k, float x, float y, float z, uint32_t period);
// The texel byte at (x, y, z) of the volume.
uint8_t NoiseTexel(const NoiseConstants& k, uint32_t x, uint32_t y, uint32_t z);

}  // namespace zt::guest::render
