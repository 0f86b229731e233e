// The spectrum routines and the analysis of the music output: the left
// channel, the RMS, the packed scaled transform on its small and special
// inputs, against a plain DFT and against its stored bits, the magnitudes
// with their empty element 0, and the blend into the Game object's double
// buffer.
#include "game/guest/sound/spectrum.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

#include "game/guest/core/game.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/music/music_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace sound;

// Runs the guest routines on samples laid in guest memory and checks what they leave there. Put
// copies floats in, a routine works on the returned address and Get copies the result out;
// Transformed and Magnitudes wrap that round trip. The blend test goes through MusicOutputCallback
// instead and looks at the Game object's record, whose two buffers the constructor must supply
// first. Wave and Noise make repeatable input, so results can be derived by hand or stored as
// bits.
class SpectrumTest : public MusicTest {
 protected:
  SpectrumTest() {
    for (uint32_t h = 0; h < 2; ++h) {
      const uint32_t buffer = Block(4 * kSpectrumBands);
      Area().buffers[h] = buffer;
    }
  }
  uint32_t Put(const std::vector<float>& v) {
    const uint32_t a = Block(uint32_t(4 * v.size() + 16));
    for (size_t i = 0; i < v.size(); ++i) memory().Write<float>(a + 4 * uint32_t(i), v[i]);
    return a;
  }
  std::vector<float> Get(uint32_t a, size_t n) const {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = memory().Read<float>(a + 4 * uint32_t(i));
    return v;
  }
  std::vector<float> Transformed(const std::vector<float>& in) {
    const uint32_t a = Put(in);
    FourierTransform(ctx(), a, int32_t(in.size()));
    return Get(a, in.size());
  }
  // Magnitudes of `in` (n = in.size()); `data` keeps the packed transform.
  std::vector<float> Magnitudes(const std::vector<float>& in, std::vector<float>* data = nullptr) {
    const uint32_t d = Put(in);
    // The fill of -1, which no magnitude can be, exposes an element the routine skips: element 0
    // has to be written as 0, not merely left alone.
    const uint32_t mags = Put(std::vector<float>(in.size() / 2, -1.0f));
    ComputeSpectrum(ctx(), d, mags, int32_t(in.size()));
    if (data != nullptr) *data = Get(d, in.size());
    return Get(mags, in.size() / 2);
  }
  core::SpectrumRecord& Area() { return memory().View<core::Game>(image::Read(image::kGame))->spectrum; }
  std::vector<float> Half(uint32_t half) { return Get(Area().buffers[half], kSpectrumBands); }
};

// Whole cycles fit in the n samples, so the tone falls on bin k0 without leaking into its
// neighbours.
std::vector<float> Wave(int32_t n, double amplitude, int32_t k0, bool sine) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int32_t m = 0; m < n; ++m) {
    const double a = 2 * std::numbers::pi * k0 * m / n;
    v[size_t(m)] = float(amplitude * (sine ? std::sin(a) : std::cos(a)));
  }
  return v;
}

// A linear congruential generator that relies on uint32_t wrapping modulo 2^32. The top 24 bits
// fit a float exactly, so x lies in [-1, 1) without rounding. The stored words of the 32-point
// transform depend on this exact sequence.
std::vector<float> Noise(size_t n, uint32_t seed) {
  std::vector<float> v(n);
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
  }
  return v;
}

TEST_F(SpectrumTest, LeftChannelTakesEveryEvenValueAndIgnoresAnOddLast) {
  struct Case {
    int32_t count;
    int32_t written;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {9, 4}, {11, 5}};
  std::vector<float> in(12);
  for (size_t i = 0; i < in.size(); ++i) in[i] = float(i + 1);
  const uint32_t src = Put(in);
  // Count 9 holds four whole pairs: elements 0 to 3 become 1, 3, 5, 7 and the rest keep -1, so a
  // write for the unpaired ninth value would show.
  for (const Case& c : cases) {
    const uint32_t left = Put(std::vector<float>(6, -1.0f));
    ExtractLeftChannel(ctx(), src, left, c.count);
    const auto out = Get(left, 6);
    for (int32_t i = 0; i < 6; ++i) {
      EXPECT_EQ(out[size_t(i)], i < c.written ? float(2 * i + 1) : -1.0f) << c.count << " " << i;
    }
  }
}

TEST_F(SpectrumTest, RmsOfPlusMinusAIsA) {
  std::vector<float> v(512);
  // The signs are uneven, 171 negative to 341 positive, so the mean is not zero. The squares are
  // exactly 0.5625 and sum to 288, which lets the root be compared for equality.
  for (size_t i = 0; i < v.size(); ++i) v[i] = (i % 3 == 0) ? -0.75f : 0.75f;
  const uint32_t r = Block(4);
  ComputeRms(ctx(), 512, Put(v), r);
  EXPECT_EQ(memory().Read<float>(r), 0.75f);
}

TEST_F(SpectrumTest, SmallTransformsAreTheScaledDft) {
  EXPECT_EQ(Transformed({3.0f, 1.0f}), (std::vector<float>{2.0f, 1.0f}));
  // n = 4 (one stage, L4 = 1): X = (10, -2+2i, -2, -2-2i), packed and scaled.
  EXPECT_EQ(Transformed({1.0f, 2.0f, 3.0f, 4.0f}), (std::vector<float>{2.5f, -0.5f, -0.5f, 0.5f}));
  // Not a power of two: left as it is.
  EXPECT_EQ(Transformed({1.0f, 2.0f, 3.0f}), (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

// Both signals sit in bins that the magnitudes leave out: a constant in bin 0, an alternating sign
// in bin n / 2, one past the last element.
TEST_F(SpectrumTest, ConstantAndAlternatingInputsLeaveTheOutputBinsEmpty) {
  std::vector<float> c;
  const auto cm = Magnitudes(std::vector<float>(64, 0.25f), &c);
  EXPECT_EQ(c[0], 0.25f);
  for (size_t i = 1; i < c.size(); ++i) EXPECT_NEAR(c[i], 0.0f, 1e-7f) << i;
  for (size_t k = 0; k < cm.size(); ++k) EXPECT_NEAR(cm[k], 0.0f, 1e-7f) << k;

  std::vector<float> alt(256);
  for (size_t i = 0; i < alt.size(); ++i) alt[i] = (i % 2) ? -0.5f : 0.5f;
  std::vector<float> data;
  const auto mags = Magnitudes(alt, &data);
  EXPECT_NEAR(data[128], 0.5f, 1e-7f);
  for (size_t k = 0; k < mags.size(); ++k) EXPECT_NEAR(mags[k], 0.0f, 1e-6f) << k;
}

TEST_F(SpectrumTest, ACosineOrSineAtOneBinGivesHalfItsAmplitudeThere) {
  const float scale = image::Read(memory(), image::kSpectrumScale);
  for (bool sine : {false, true}) {
    for (int32_t k0 : {1, 5, 37, 127}) {
      std::vector<float> data;
      const auto mags = Magnitudes(Wave(256, 0.8, k0, sine), &data);
      EXPECT_EQ(mags[0], 0.0f);
      for (int32_t k = 1; k < 128; ++k) {
        // A real tone splits its amplitude between bins k0 and n - k0, so 0.8 leaves 0.4 here
        // before the image's scale.
        EXPECT_NEAR(mags[size_t(k)], k == k0 ? 0.4f * scale : 0.0f, 2e-6f) << sine << " " << k0 << " " << k;
      }
      if (sine) {
        // Imaginary parts are stored mirrored: for k0 = 5 the sine's -0.4 is at index 251. The
        // magnitude loses this sign.
        EXPECT_NEAR(data[size_t(256 - k0)], -0.4f, 2e-6f) << k0;
      }
    }
  }
}

TEST_F(SpectrumTest, TransformMatchesADoubleDftAndItsStoredBits) {
  constexpr int32_t n = 256;
  const auto in = Noise(n, 12345);
  const auto out = Transformed(in);
  for (int32_t k = 0; k <= n / 2; ++k) {
    double re = 0, im = 0;
    for (int32_t m = 0; m < n; ++m) {
      const double a = -2 * std::numbers::pi * k * m / n;
      re += in[size_t(m)] * std::cos(a);
      im += in[size_t(m)] * std::sin(a);
    }
    EXPECT_NEAR(out[size_t(k)], re / n, 1e-6) << k;
    // These two bins have no imaginary slot: for k = 0 the index n - k would be 256, past the end,
    // and for k = 128 it is the real part again.
    if (k != 0 && k != n / 2) {
      EXPECT_NEAR(out[size_t(n - k)], im / n, 1e-6) << k;
    }
  }
  // Every rounding in its order: a 32-point transform of fixed noise, bit
  // for bit.
  const uint32_t bits[32] = {
      0x3DF25491, 0x3D81C0DC, 0x3D2F3209, 0x3D682C2B, 0xBCF0FE60, 0xBB0D9EB0, 0xBB81DF18, 0xBDC66EB4,
      0x3CB09AB4, 0xBD916508, 0xBD85AA36, 0xB91ABC80, 0x3D56AA4E, 0xBD7F6813, 0x3DAEF2E8, 0x3CDBC902,
      0xBDA307C1, 0x3D8C1D91, 0xBD8BE092, 0xBD9FF43F, 0x3DA34E44, 0x3D38F227, 0xBC6C9FFC, 0xBDF08192,
      0x3D69CCCE, 0xBD4FB774, 0xBD014CD9, 0xBD76F6A5, 0x3CB075F2, 0x3C7089E8, 0x3D8C7FB6, 0x3D7125B6};
  const auto small = Transformed(Noise(32, 777));
  // Comparing bit patterns catches a last-place change that the tolerance above would hide, and
  // tells -0 from +0.
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(std::bit_cast<uint32_t>(small[i]), bits[i]) << i;
}

TEST_F(SpectrumTest, AFrameBlendsIntoTheUnselectedHalfAndRaisesTheFlag) {
  // At K = 0.5 the old 4 and 2 become 2 and 1, exact in float, so equality can be tested.
  ASSERT_TRUE(image::Lay(memory(), image::kSpectrumSmoothing, 0.5f));
  for (uint32_t index : {0u, 1u}) {
    core::SpectrumRecord& s = Area();
    s.index = index;
    s.energies[0] = 4.0f;
    s.energies[1] = 4.0f;
    for (uint32_t h = 0; h < 2; ++h) {
      for (uint32_t i = 0; i < kSpectrumBands; ++i) memory().Write<float>(s.buffers[h] + 4 * i, 2.0f);
    }
    s.spectrumReady = 0;
    // Silence multiplies the written half by K.
    MusicOutputCallback(ctx(), Put(std::vector<float>(512, 0.0f)));
    const uint32_t written = 1 - index;
    EXPECT_EQ(float(Area().energies[written]), 2.0f);
    EXPECT_EQ(float(Area().energies[index]), 4.0f);
    EXPECT_EQ(Half(written), std::vector<float>(kSpectrumBands, 1.0f));
    EXPECT_EQ(Half(index), std::vector<float>(kSpectrumBands, 2.0f));
    EXPECT_EQ(Area().spectrumReady, 1);
  }

  // Only the left channel reaches the spectrum; both reach the energy.
  core::SpectrumRecord& s = Area();
  // Half 0 is now the written one. The index is not set again between the two calls below, so the
  // callback must leave it alone for both to land there.
  s.index = 1;
  s.energies[0] = 0.0f;
  for (uint32_t i = 0; i < kSpectrumBands; ++i) memory().Write<float>(s.buffers[0] + 4 * i, 0.0f);
  const auto tone = Wave(256, 0.8, 8, false);
  std::vector<float> right_only(512, 0.0f);
  for (size_t i = 0; i < 256; ++i) right_only[2 * i + 1] = tone[i];
  MusicOutputCallback(ctx(), Put(right_only));
  // A 0.8 tone in one of two channels gives the 512 values an RMS of 0.4, so even halved it clears
  // this loose bound.
  EXPECT_GT(float(Area().energies[0]), 0.1f);
  for (float v : Half(0)) EXPECT_NEAR(v, 0.0f, 1e-6f);
  std::vector<float> left_only(512, 0.0f);
  for (size_t i = 0; i < 256; ++i) left_only[2 * i] = tone[i];
  MusicOutputCallback(ctx(), Put(left_only));
  // Half 0 was still about zero, so band 8 holds only the new tone's share.
  EXPECT_NEAR(Half(0)[8], 0.5f * 0.4f * image::Read(memory(), image::kSpectrumScale), 1e-5f);
}

}  // namespace
}  // namespace zt::guest::testing
