// The generated textures: the tileable noise, its texels, and the object.
#include <cmath>
#include <cstring>

#include "console/gfx/gfx.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "game/guest/render/generated_textures.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using render::NoiseConstants;

class GeneratedTexturesTest : public CoreTest {
 protected:
  NoiseConstants K() { return render::ReadNoiseConstants(memory()); }
  // The lattice value, written out from the hash's definition.
  static float Lattice(const NoiseConstants& k, uint32_t a, uint32_t b, uint32_t c, uint32_t p) {
    uint32_t n = a + b * 79u + c * 397u + p;
    n ^= n << 13;
    const uint32_t h = (n * (n * n * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
    return std::fma(-float(h), k.hash, k.one);
  }
};

TEST_F(GeneratedTexturesTest, NoiseAtWholeNumbersIsTheLatticeValueAndEveryOctaveHasItsOwnSeed) {
  const NoiseConstants k = K();
  struct Case {
    float x, y, z;
    uint32_t p;
  };
  const Case cases[] = {{0, 0, 0, 2}, {1, 2, 3, 4}, {5, 0, 63, 64}, {-1, 7, 2, 8}, {31, 31, 31, 32}};
  for (const Case& c : cases) {
    EXPECT_EQ(render::PeriodicNoise(k, c.x, c.y, c.z, c.p),
              Lattice(k, uint32_t(int32_t(c.x)), uint32_t(int32_t(c.y)), uint32_t(int32_t(c.z)), c.p))
        << c.x << " " << c.p;
  }
  EXPECT_NE(Lattice(k, 1, 2, 3, 2), Lattice(k, 1, 2, 3, 4));
  // Every value lies in (-1, 1].
  for (uint32_t a = 0; a < 64; ++a) {
    const float v = Lattice(k, a, a * 3, a * 7, 64);
    EXPECT_GT(v, -1.0f);
    EXPECT_LE(v, 1.0f);
  }
}

TEST_F(GeneratedTexturesTest, TheFarCornerWrapsAtThePeriod) {
  const NoiseConstants k = K();
  // Half-way between column 63 and column 0 of the period-64 lattice.
  const float w = 0.5f * 0.5f * 0.5f * (k.q3 + (k.q5 * 0.25f - k.q4 * 0.5f));
  const float lo = Lattice(k, 63, 4, 5, 64), hi = Lattice(k, 0, 4, 5, 64);
  EXPECT_EQ(render::PeriodicNoise(k, 63.5f, 4, 5, 64), std::fma(hi - lo, w, lo));
  // So the volume tiles: the octave of period p at x = p - epsilon meets x = 0.
  EXPECT_NEAR(render::PeriodicNoise(k, 63.999f, 9, 9, 64), render::PeriodicNoise(k, 0.0f, 9, 9, 64), 1e-3f);
  EXPECT_NEAR(render::PeriodicNoise(k, 3, 1.9999f, 3, 2), render::PeriodicNoise(k, 3, 0.0f, 3, 2), 1e-3f);
}

TEST_F(GeneratedTexturesTest, TheVolumeHoldsFourEqualBytesPerTexelAndTheClampHoldsTheByteRange) {
  const uint32_t volume = console::GfxCreateTexture(ctx(), 64, 64, 64, 1, 0, render::kNoiseFormat, 0, 17);
  ASSERT_NE(volume, 0u);
  render::FillNoiseVolume(ctx(), volume);
  const uint32_t lock = Block(12);
  console::GfxLockTextureRect(ctx(), volume, 0, lock, 0, 0);
  const uint8_t* texels = memory().Translate(memory().Read<uint32_t>(lock + 8), 64 * 64 * 64 * 4);
  const NoiseConstants k = K();
  bool equal = true;
  for (uint32_t i = 0; i < 64 * 64 * 64; ++i) {
    const uint8_t* t = texels + 4 * i;
    equal = equal && t[0] == t[1] && t[1] == t[2] && t[2] == t[3];
  }
  EXPECT_TRUE(equal);
  for (uint32_t i : {0u, 1u, 64u, 4096u, 262143u}) {
    EXPECT_EQ(texels[4 * i], render::NoiseTexel(k, i % 64, (i / 64) % 64, i / 4096)) << i;
  }
  // Constants that throw the sum far outside [0, 1]: only the two ends remain.
  NoiseConstants wild = k;
  wild.octave = 4.0f;
  for (uint32_t x = 0; x < 64; x += 7) {
    const uint8_t b = render::NoiseTexel(wild, x, 3, 5);
    EXPECT_TRUE(b == 0 || b == 255) << int(b);
  }
}

TEST_F(GeneratedTexturesTest, TheObjectHoldsTheVolumeThePrePassTargetsAndAZeroClock) {
  console::platform().gfx().set_enabled(true);
  console::platform().gfx().Clear();
  const uint32_t object = Block(16);
  memory().Write<float>(object + 12, 5.0f);
  EXPECT_EQ(render::CreateGeneratedTextures(ctx(), object), object);
  const auto* g = memory().View<render::GeneratedTextures>(object);
  EXPECT_NE(g->noiseVolume, 0u);
  EXPECT_NE(g->prePassSurface, 0u);
  EXPECT_NE(g->prePassTexture, 0u);
  EXPECT_EQ(float(g->clock), 0.0f);
  std::vector<std::string> creates;
  for (const auto& c : console::platform().gfx().calls()) {
    if (c.name.rfind("GfxCreateTexture", 0) == 0) creates.push_back(c.name + ":" + std::to_string(c.ints[0]));
  }
  EXPECT_EQ(creates, (std::vector<std::string>{"GfxCreateTexture:64", "GfxCreateTextureB:256", "GfxCreateTexture:256"}));
  console::platform().gfx().set_enabled(false);
}

}  // namespace
}  // namespace zt::guest::testing
