#include "game/guest/gameplay/play_geometry.h"

#include <atomic>
#include <cmath>

#include "game/guest/gameplay/play_records.h"

namespace zt::guest::gameplay {

void ProjectPoint(rex::PPCContext& ctx, uint32_t out, uint32_t game, uint32_t point, uint32_t front) {
  const rex::Memory& m = *ctx.memory;
  const core::Game* g = GameView(m, game);
  const uint32_t index = g->cameraIndex;
  const uint32_t camera = game + offsetof(core::Game, cameras) + index * sizeof(core::CameraRecord) +
                          offsetof(core::CameraRecord, view);
  const uint32_t view = game + offsetof(core::Game, transforms) + 3 * sizeof(core::Matrix4);  // +66096
  auto a = [&](int r, int c) { return m.Read<float>(camera + 16 * r + 4 * c); };
  auto b = [&](int r, int c) { return m.Read<float>(view + 16 * r + 4 * c); };
  float p[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) p[r][c] = a(r, 0) * b(0, c) + a(r, 1) * b(1, c) + a(r, 2) * b(2, c) + a(r, 3) * b(3, c);
  }
  const float v[4] = {m.Read<float>(point), m.Read<float>(point + 4), m.Read<float>(point + 8), One(m)};
  float q[4];
  for (int c = 0; c < 4; ++c) q[c] = v[0] * p[0][c] + v[1] * p[1][c] + v[2] * p[2][c] + v[3] * p[3][c];
  if (front != 0) m.Write<uint8_t>(front, q[2] > Rest(m) ? 1 : 0);
  const float s = One(m) / q[2];
  m.Write<float>(out, q[0] * s);
  m.Write<float>(out + 4, q[1] * s);
  m.Write<float>(out + 8, q[2] * s);
}

float BeatPulse(rex::PPCContext& ctx, float now, float offset, float start, float rate) {
  const rex::Memory& m = *ctx.memory;
  const float one = One(m);
  const float half = image::Read(m, image::kPlayHalf);
  const float slope = image::Read(m, image::kPlayK06EC);
  float e = now - start;
  const float r = image::Read(m, image::kBeatsPerSecondFactor) * rate;
  // The cycle count: truncated, its low 32 bits read as unsigned.
  const float cycles = std::trunc(r * e);
  const int64_t whole = std::isfinite(cycles) && std::fabs(cycles) < 9.2e18f ? int64_t(cycles) : 0;
  const uint32_t n = uint32_t(uint64_t(whole));
  e = e - float(n) / r;
  float phase = std::fma(e, r, offset);
  if (phase > one) phase = phase - one;
  if (phase < half) return std::fma(-phase, slope, one);
  return slope * (phase - half);
}

float PitchCurve(rex::PPCContext& ctx, float x) {
  const rex::Memory& m = *ctx.memory;
  const double base = ReadDouble(m, image::kPlayPitchBase);
  // Cached on the first call, as the game keeps it.
  static std::atomic<bool> cached{false};
  static std::atomic<float> log_base{0};
  if (!cached.load(std::memory_order_acquire)) {
    log_base.store(float(std::log(base)), std::memory_order_relaxed);
    cached.store(true, std::memory_order_release);
  }
  const float threshold = float(std::pow(base, ReadDouble(m, image::kPitchThresholdPower)));
  if (x > threshold) return float(std::log(double(x))) / log_base.load(std::memory_order_relaxed);
  return image::Read(m, image::kPitchFloor);
}

}  // namespace zt::guest::gameplay
