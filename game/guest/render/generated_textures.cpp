/*
 * Builds the textures the game computes at start-up: a volume of tileable noise and a pre-pass
 * surface with its texture. CreateGeneratedTextures resets the clock, makes each resource, stores
 * its handle and stops the game if one is missing, and only then has FillNoiseVolume write the
 * texels. Each texel is a sum of octaves of PeriodicNoise, which blends hashed values at the eight
 * corners of a lattice cell. The constants come from the image through ReadNoiseConstants, once
 * per fill.
 */
#include "game/guest/render/generated_textures.h"

#include <cmath>
#include <cstring>

#include "console/crt/text_sort_math.h"
#include "console/gfx/gfx.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "game/guest/render/resource_wrappers.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::render {
namespace {

constexpr int kOctaves = 6;

// The hash's corner value of lattice point (a, b, c) in unsigned 32-bit
// arithmetic.
float Corner(const NoiseConstants& k, uint32_t a, uint32_t b, uint32_t c, uint32_t p) {
  // The period also seeds the hash, so octaves differ even at the same lattice point. For (1, 0,
  // 0) with period 2, n is 3, and the next step makes it 3 ^ 24576 = 24579. Overflow wraps by
  // design, which is why everything here is unsigned.
  uint32_t n = a + 79u * b + 397u * c + p;
  n = n ^ (n << 13);
  const uint32_t h = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
  return std::fma(-float(h), k.hash, k.one);
}

// A quintic in t, factored to save multiplications. At t = 0 it gives 0, so a sample exactly on a
// lattice point is that point's own corner value.
float Fade(const NoiseConstants& k, float t) {
  const float inner = std::fma(k.q5, t * t, -(k.q4 * t));
  return (inner + k.q3) * t * t * t;
}

float Lerp(float lo, float hi, float w) { return std::fma(hi - lo, w, lo); }

[[noreturn]] void Fatal(rex::PPCContext& ctx, const image::String& text) {
  const std::string message = image::Read(*ctx.memory, text);
  REX_CORE_ERROR("[render] {}; the game cannot go on", message);
  core::GuestText guest(ctx, message);
  rex::Call<void>(ctx, image::Read(image::kRaiseFatalErrorEntry), guest.address(), 0u);
  // Keeps the noreturn promise should the guest call come back.
  throw std::runtime_error(message);  // the fatal error does not return
}

}  // namespace

NoiseConstants ReadNoiseConstants(const rex::Memory& m) {
  return {image::Read(m, image::kMeshConstantB), image::Read(m, image::kMeshConstantA),
          image::Read(m, image::kNoiseOctaveFactor), image::Read(m, image::kNoiseCoordinateScale),
          image::Read(m, image::kNoiseByteScale), image::Read(m, image::kNoiseHashScale),
          image::Read(m, image::kNoiseFadeQ3), image::Read(m, image::kNoiseFadeQ4),
          image::Read(m, image::kNoiseFadeQ5)};
}

float PeriodicNoise(const NoiseConstants& k, float x, float y, float z, uint32_t p) {
  const int32_t ix = rex::SaturateToInt32(std::floor(double(x)));
  const int32_t iy = rex::SaturateToInt32(std::floor(double(y)));
  const int32_t iz = rex::SaturateToInt32(std::floor(double(z)));
  const float fx = x - float(ix), fy = y - float(iy), fz = z - float(iz);
  const uint32_t ax = uint32_t(ix), ay = uint32_t(iy), az = uint32_t(iz);
  // Only the far corner wraps: with period 4, x = 3.5 lies between points 3 and 0, which joins the
  // last cell to the first. The near corner is used as it is, so coordinates must stay from 0 up
  // to the period for the noise to tile.
  const uint32_t jx = (ax + 1) % p, jy = (ay + 1) % p, jz = (az + 1) % p;
  const float wx = Fade(k, fx), wy = Fade(k, fy), wz = Fade(k, fz);
  auto row = [&](uint32_t b, uint32_t c) { return Lerp(Corner(k, ax, b, c, p), Corner(k, jx, b, c, p), wx); };
  auto plane = [&](uint32_t c) { return Lerp(row(ay, c), row(jy, c), wy); };
  return Lerp(plane(az), plane(jz), wz);
}

uint8_t NoiseTexel(const NoiseConstants& k, uint32_t x, uint32_t y, uint32_t z) {
  // Six octaves with periods 2, 4, 8, 16, 32 and 64. Coordinates grow with the period, so each
  // octave still spans the volume in whole periods, while its weight shrinks by the octave factor.
  float sum = k.zero, amplitude = k.octave;
  uint32_t p = 2;
  for (int o = 0; o < kOctaves; ++o) {
    const float sample = PeriodicNoise(k, float(x * p) * k.scale, float(y * p) * k.scale, float(z * p) * k.scale, p);
    sum = std::fma(sample, amplitude, sum);
    amplitude = amplitude * k.octave;
    p *= 2;
  }
  // Reuses the octave factor as the half that maps -1..1 onto 0..1, so that constant cannot be
  // changed for the weights alone. The clamp catches sums outside the range.
  float v = (sum + k.one) * k.octave;
  if (v < k.zero) v = k.zero;
  if (v > k.one) v = k.one;
  return uint8_t(rex::SaturateToInt64(double(v * k.byte)) & 0xFF);
}

void FillNoiseVolume(rex::PPCContext& ctx, uint32_t volume) {
  rex::Memory& m = *ctx.memory;
  rex::StackRecord<rex::be<uint32_t>[3]> lock(ctx);
  console::GfxLockTextureRect(ctx, volume, 0, lock.address(), 0, 0);
  // Only the data address of the lock record is used. The fill therefore relies on unpadded rows
  // of 64 * 4 = 256 bytes and slices of 16384, with x running fastest.
  const uint32_t data = (*lock.get())[2];
  const NoiseConstants k = ReadNoiseConstants(m);
  uint8_t* out = m.Translate(data, kNoiseSize * kNoiseSize * kNoiseSize * 4);
  for (uint32_t z = 0; z < kNoiseSize; ++z) {
    for (uint32_t y = 0; y < kNoiseSize; ++y) {
      // The same byte in all four channels makes the texel grey whatever the channel order. The
      // whole fill takes 262144 texels * 6 octaves * 8 corners, about 12.6 million hashes, so it
      // is no work for a frame.
      for (uint32_t x = 0; x < kNoiseSize; ++x, out += 4) std::memset(out, NoiseTexel(k, x, y, z), 4);
    }
  }
  console::GfxUnlockTextureRect(ctx, volume, 0);
}

uint32_t CreateGeneratedTextures(rex::PPCContext& ctx, uint32_t object) {
  rex::Memory& m = *ctx.memory;
  GeneratedTextures* g = m.View<GeneratedTextures>(object);
  g->clock = image::Read(m, image::kMeshConstantB);
  const uint32_t volume = CreateVolumeTexture(ctx, kNoiseSize, kNoiseSize, kNoiseSize, 1, kNoiseFormat);
  m.View<GeneratedTextures>(object)->noiseVolume = volume;
  if (volume == 0) Fatal(ctx, image::kFatalNoiseVolume);
  const uint32_t surface = CreateRenderTextureB(ctx, kPrePassSize, kPrePassSize, kPrePassFormat, 0, 0);
  m.View<GeneratedTextures>(object)->prePassSurface = surface;
  const uint32_t texture = CreateRenderTexture(ctx, kPrePassSize, kPrePassSize, kPrePassFormat);
  m.View<GeneratedTextures>(object)->prePassTexture = texture;
  if (surface == 0 || texture == 0) Fatal(ctx, image::kFatalPrePassTarget);
  FillNoiseVolume(ctx, volume);
  return object;
}

}  // namespace zt::guest::render
