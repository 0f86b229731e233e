/*
 * Measures the energy and the frequency content of one stereo frame and blends both into the half
 * of the `Game` double buffer that the index does not select. AnalyseFrame drives the work: it
 * takes the RMS over both channels, pulls out the left one, transforms it in place and reduces it
 * to magnitudes, all in its own stack space, and takes the lock only for the blend. SmoothSpectrum
 * does not lock, so its caller must hold the lock.
 */
#include "game/guest/sound/spectrum.h"

#include <bit>
#include <cmath>
#include <mutex>
#include <utility>

#include "game/guest/core/game.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::sound {
namespace {

using rex::be;

// The analysis area of `Game` is blended by the render thread (the
// analyser effect) and the main thread (MusicOutputCallback).
std::mutex g_analysis_mutex;

be<float>* Floats(rex::PPCContext& ctx, uint32_t address, int32_t count) {
  return reinterpret_cast<be<float>*>(ctx.memory->Translate(address, uint32_t(count) * 4));
}

// A power of two shares no bit with the number below it: 256 & 255 is 0, but 96 & 95 is 64.
bool PowerOfTwo(int32_t n) { return n >= 2 && (n & (n - 1)) == 0; }

// The split-radix real transform in place, every rounding in single
// precision and in the algorithm's order.
void Transform(const rex::Memory& m, be<float>* x, int32_t n) {
  const float unit = image::Read(m, image::kSoundUnitValue);
  const float turn = image::Read(m, image::kSpectrumFullTurn);
  const float three = image::Read(m, image::kSpectrumTripleAngle);
  const float s45 = unit / float(std::sqrt(double(image::Read(m, image::kSpectrumRootRadicand))));

  // Bit-reversal permutation.
  for (int32_t i = 0, j = 0; i < n - 1; ++i) {
    // Swapping only when i < j keeps a pair from being exchanged twice. For n = 8, j runs 0, 4, 2,
    // 6, 1, 5, 3, which swaps 1 with 4 and 3 with 6.
    if (i < j) {
      const float t = x[i];
      x[i] = float(x[j]);
      x[j] = t;
    }
    // Adds one to j from its top bit downwards: set bits are cleared until a clear one takes the
    // carry.
    int32_t k = n / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }

  // Length-two butterflies.
  for (int32_t i0 = 0, id = 4; i0 < n - 1;) {
    for (; i0 < n - 1; i0 += id) {
      const float a = x[i0], b = x[i0 + 1];
      x[i0] = a + b;
      x[i0 + 1] = a - b;
    }
    // The next pass starts later with a wider stride, leaving out pairs that belong to a longer
    // butterfly. For n = 8 the pairs at 0, 4 and 6 are done here, and the pair at 2 is left to the
    // stage L = 4.
    id *= 2;
    i0 = id - 2;
    id *= 2;
  }

  // L-shaped butterflies, one stage per L.
  for (int32_t L = 4; L <= n; L *= 2) {
    const int32_t L4 = L / 4, L8 = L / 8;
    const float e = turn / float(L);
    for (int32_t i1 = 0, id = 2 * L; i1 < n;) {
      for (; i1 < n; i1 += id) {
        int32_t i2 = i1 + L4, i3 = i2 + L4, i4 = i3 + L4;
        float t1 = x[i4] + x[i3];
        x[i4] = x[i4] - x[i3];
        x[i3] = x[i1] - t1;
        x[i1] = x[i1] + t1;
        // At L = 4 a quarter is a single element, so it has no middle element at L / 8 to treat.
        if (L4 != 1) {
          const int32_t i0 = i1 + L8;
          i2 += L8;
          i3 += L8;
          i4 += L8;
          t1 = (x[i3] + x[i4]) * s45;
          const float t2 = (x[i3] - x[i4]) * s45;
          const float x2 = x[i2];
          x[i4] = x2 - t1;
          x[i3] = -x2 - t1;
          x[i2] = x[i0] - t2;
          x[i0] = x[i0] + t2;
        }
      }
      id *= 2;
      i1 = id - L;
      id *= 2;
    }
    float a = e;
    for (int32_t j = 2; j <= L8; ++j) {
      const float a3 = three * a;
      const float cc1 = float(std::cos(double(a)));
      const float ss1 = float(std::sin(double(a)));
      const float cc3 = float(std::cos(double(a3)));
      const float ss3 = float(std::sin(double(a3)));
      // Sets the angle for the next j: j = 2 uses e, j = 3 uses 2e. Multiplying afresh, and not
      // adding e each time, keeps rounding errors from piling up.
      a = float(j) * e;
      for (int32_t i = 0, id = 2 * L; i < n;) {
        for (; i < n; i += id) {
          // i1 to i4 climb from the start of each quarter while i5 to i8 descend from its end. For
          // L = 16, i = 0, j = 2 they are 1, 5, 9, 13 and 3, 7, 11, 15.
          const int32_t i1 = i + j - 1, i2 = i1 + L4, i3 = i2 + L4, i4 = i3 + L4;
          const int32_t i5 = i + L4 - j + 1, i6 = i5 + L4, i7 = i6 + L4, i8 = i7 + L4;
          // All eight values are read before the first write, since the results go back into the
          // same places.
          const float x1 = x[i1], x2 = x[i2], x3 = x[i3], x4 = x[i4];
          const float x5 = x[i5], x6 = x[i6], x7 = x[i7], x8 = x[i8];
          // A fused step rounds once; a separate multiply and add could give different last bits.
          const float t1 = std::fma(x3, cc1, x7 * ss1);
          const float t2 = std::fma(x7, cc1, -(x3 * ss1));
          const float t3 = std::fma(x4, cc3, x8 * ss3);
          const float t4 = std::fma(x8, cc3, -(x4 * ss3));
          const float t5 = t1 + t3, t6 = t2 + t4;
          const float u3 = t1 - t3, u4 = t2 - t4;
          x[i1] = x1 + t5;
          x[i6] = x1 - t5;
          x[i2] = x5 + u4;
          x[i5] = x5 - u4;
          x[i3] = t6 - x6;
          x[i8] = x6 + t6;
          x[i4] = x2 - u3;
          x[i7] = -x2 - u3;
        }
        id *= 2;
        i = id - L;
        id *= 2;
      }
    }
  }

  const float r = unit / float(n);
  for (int32_t i = 0; i < n; ++i) x[i] = x[i] * r;
}

// The half that the index does not select: 0 writes half 1, 1 half 0.
uint32_t WrittenHalf(const core::SpectrumRecord& s) { return s.index == 0 ? 1 : 0; }

}  // namespace

void ExtractLeftChannel(rex::PPCContext& ctx, uint32_t interleaved, uint32_t left, int32_t count) {
  const int32_t frames = count / 2;
  if (frames <= 0) return;
  const be<float>* in = Floats(ctx, interleaved, 2 * frames);
  be<float>* out = Floats(ctx, left, frames);
  for (int32_t i = 0; i < frames; ++i) out[i] = float(in[2 * i]);
}

void ComputeRms(rex::PPCContext& ctx, int32_t count, uint32_t samples, uint32_t result) {
  float sum = image::Read(*ctx.memory, image::kSoundNeutralValue);
  if (count > 0) {
    const be<float>* x = Floats(ctx, samples, count);
    for (int32_t i = 0; i < count; ++i) {
      const float v = x[i];
      sum = std::fma(v, v, sum);
    }
  }
  ctx.memory->Write<float>(result, std::sqrt(sum / float(count)));
}

void FourierTransform(rex::PPCContext& ctx, uint32_t data, int32_t n) {
  if (!PowerOfTwo(n)) return;
  Transform(*ctx.memory, Floats(ctx, data, n), n);
}

void ComputeSpectrum(rex::PPCContext& ctx, uint32_t data, uint32_t magnitudes, int32_t n) {
  if (!PowerOfTwo(n)) return;
  const rex::Memory& m = *ctx.memory;
  be<float>* x = Floats(ctx, data, n);
  Transform(m, x, n);
  const float scale = image::Read(m, image::kSpectrumScale);
  be<float>* out = Floats(ctx, magnitudes, n / 2);
  out[0] = image::Read(m, image::kSoundNeutralValue);  // no transform bin
  for (int32_t k = 1; k < n / 2; ++k) {
    // Follows the packed layout: with n = 256, bin 1 pairs elements 1 and 255, and bin 127 pairs
    // 127 and 129. Element 128 is not used.
    const float re = x[k], im = x[n - k];
    out[k] = std::sqrt(std::fma(im, im, re * re)) * scale;
  }
}

void SmoothSpectrum(rex::PPCContext& ctx, uint32_t game, uint32_t spectrum) {
  rex::Memory& m = *ctx.memory;
  const float k = image::Read(m, image::kSpectrumSmoothing);
  const core::SpectrumRecord& s = m.View<core::Game>(game)->spectrum;
  be<float>* stored = Floats(ctx, s.buffers[WrittenHalf(s)], kSpectrumBands);
  const be<float>* fresh = Floats(ctx, spectrum, kSpectrumBands);
  // Old values fade by K at each blend. If K were 0.5, a band at 0 fed with a steady 1 would go
  // 0.5, 0.75, 0.875.
  for (int32_t i = 0; i < kSpectrumBands; ++i) stored[i] = k * (stored[i] + fresh[i]);
}

void AnalyseFrame(rex::PPCContext& ctx, uint32_t frame) {
  rex::Memory& m = *ctx.memory;
  // Holds 16 + 4 x 384 = 1552 bytes: the RMS at +0, the left channel at +16 and the bands at
  // +1040.
  rex::StackScope locals(ctx, 16 + 4 * (kSpectrumPoints + kSpectrumBands));
  const uint32_t rms = locals.address();
  const uint32_t left = rms + 16;
  const uint32_t bands = left + 4 * kSpectrumPoints;
  m.Write<float>(rms, image::Read(m, image::kSoundNeutralValue));
  ComputeRms(ctx, kAnalysisFrameFloats, frame, rms);
  ExtractLeftChannel(ctx, frame, left, kAnalysisFrameFloats);
  ComputeSpectrum(ctx, left, bands, kSpectrumPoints);

  const uint32_t game = image::Read(image::kGame);
  const float k = image::Read(m, image::kSpectrumSmoothing);
  std::lock_guard lock(g_analysis_mutex);
  core::SpectrumRecord& s = m.View<core::Game>(game)->spectrum;
  be<float>& energy = s.energies[WrittenHalf(s)];
  energy = k * (energy + m.Read<float>(rms));
  SmoothSpectrum(ctx, game, bands);
  // Set last, when both the energy and the bands are in place.
  m.View<core::Game>(game)->spectrum.spectrumReady = 1;
}

}  // namespace zt::guest::sound
