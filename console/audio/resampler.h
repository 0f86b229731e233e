#pragma once
// The source position of a voice as it steps through its source at 48 kHz.
// At pitch value 0 the step is the exact ratio rate / 48000 (an integer
// part and a remainder over 48000), so the position after n output samples
// is exactly floor(n * rate / 48000); at other pitch values the step is
// fixed point with 32 fraction bits.
#include <cmath>
#include <cstdint>

namespace zt::console::audio {

inline constexpr uint32_t kMixRate = 48000;
inline constexpr double kLowestRatio = 1.0 / 1024.0;  // 2^-10

// The frequency ratio of a pitch value in octaves (2^v), clamped to
// 2^-10 .. `highest`; NaN counts as 0, -inf as the lowest.
inline double PitchRatio(float value, double highest) {
  if (std::isnan(value)) return 1.0 > highest ? highest : 1.0;
  double ratio = std::exp2(static_cast<double>(value));
  if (!(ratio >= kLowestRatio)) ratio = kLowestRatio;
  if (ratio > highest) ratio = highest;
  return ratio;
}

struct SourceStep {
  uint64_t whole = 1;  // source samples per output sample
  uint64_t part = 0;   // and `part` / `unit` more
  uint64_t unit = kMixRate;

  // The step for a source rate at a pitch value (exact when the ratio is 1).
  static SourceStep For(uint32_t rate, double ratio) {
    SourceStep s;
    if (ratio == 1.0) {
      s.unit = kMixRate;
      s.whole = rate / kMixRate;
      s.part = rate % kMixRate;
    } else {
      s.unit = uint64_t{1} << 32;
      double step = static_cast<double>(rate) * ratio / kMixRate;
      uint64_t fixed = static_cast<uint64_t>(std::llround(step * 4294967296.0));
      if (fixed == 0) fixed = 1;
      s.whole = fixed >> 32;
      s.part = fixed & 0xFFFFFFFFull;
    }
    return s;
  }
};

struct SourcePosition {
  uint64_t index = 0;  // whole source samples passed
  uint64_t fraction = 0;
  uint64_t unit = kMixRate;

  // Takes a new step's unit, keeping the fraction's value.
  void Rescale(uint64_t new_unit) {
    if (new_unit == unit) return;
    fraction = static_cast<uint64_t>(static_cast<unsigned __int128>(fraction) * new_unit / unit);
    unit = new_unit;
  }
  void Advance(const SourceStep& step) {
    index += step.whole;
    fraction += step.part;
    if (fraction >= unit) {
      fraction -= unit;
      ++index;
    }
  }
  float t() const { return static_cast<float>(static_cast<double>(fraction) / static_cast<double>(unit)); }
};

// Four-point (Catmull-Rom) interpolation between x0 and x1; exactly x0 at t = 0.
inline float Interpolate(float xm1, float x0, float x1, float x2, float t) {
  float c1 = 0.5f * (x1 - xm1);
  float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
  float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
  return ((c3 * t + c2) * t + c1) * t + x0;
}

}  // namespace zt::console::audio
