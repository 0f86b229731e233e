/*
 * Supplies geometry and timing curves for the play view: the world point of a lane at a song time,
 * the projection of a world point, a pulse that follows the beat and a logarithmic pitch curve.
 * NoteWorldPoint and ProjectPoint work on the cameras and paths inside the game object, and
 * NoteWorldPoint also stores the camera-to-target distance there. Vectors and matrices passed to
 * the scene functions lie on the guest stack, because those take guest addresses.
 */
#include "game/guest/gameplay/play_geometry.h"

#include <atomic>
#include <cmath>

#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/song_timing.h"
#include "game/guest/scene/camera.h"
#include "game/guest/scene/math.h"
#include "game/guest/scene/song_paths.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::gameplay {
namespace {

// The path time of a song time: measured from the music loop start.
float PathTime(rex::PPCContext& ctx, uint32_t game, float time) {
  // Without a music stream there is no loop start to measure from, so the rest value is used.
  if (MusicStreamOf(*ctx.memory, game) == 0) return Rest(*ctx.memory);
  return TimeSinceLoopStart(ctx, game, time);
}

void WriteVector(const rex::Memory& m, uint32_t a, float x, float y, float z) {
  m.Write<float>(a, x);
  m.Write<float>(a + 4, y);
  m.Write<float>(a + 8, z);
}

}  // namespace

void NoteWorldPoint(rex::PPCContext& ctx, uint32_t out, uint32_t game, int32_t lane, uint32_t clamp, float time) {
  const rex::Memory& m = *ctx.memory;
  const float one = One(m);
  const float rest = Rest(m);
  // 64 bytes for the 4x4 matrix, then five 16-byte vectors; the last starts at 128 and ends at
  // 144.
  rex::StackScope scratch(ctx, 64 + 5 * 16);
  const uint32_t frame = scratch.address();
  const uint32_t target = frame + 64, camera = frame + 80, forward = frame + 96, up = frame + 112, local = frame + 128;
  const uint32_t paths = game + offsetof(core::Game, songPaths);
  // The second path record gives the point looked at; the first, evaluated below, gives the
  // camera's own position.
  CallEntry<&scene::EvaluatePath>(ctx, image::kEvaluatePath, target, paths + sizeof(scene::SongPath), 0u,
                                  clamp & 0xFF, 0u, PathTime(ctx, game, time));
  for (uint32_t r = 0; r < 4; ++r) {
    for (uint32_t c = 0; c < 4; ++c) m.Write<float>(frame + 16 * r + 4 * c, r == c ? one : rest);
  }
  CallEntry<&scene::EvaluatePath>(ctx, image::kEvaluatePath, camera, paths, 0u, clamp & 0xFF, 0u,
                                  PathTime(ctx, game, time));
  const float cx = m.Read<float>(camera), cy = m.Read<float>(camera + 4), cz = m.Read<float>(camera + 8);
  const float dx = m.Read<float>(target) - cx, dy = m.Read<float>(target + 4) - cy, dz = m.Read<float>(target + 8) - cz;
  // Row 3 of the matrix, at byte 48, is its translation, so local points are measured from the
  // camera.
  WriteVector(m, frame + 48, cx, cy, cz);
  const float dist = std::sqrt(std::fma(dx, dx, std::fma(dz, dz, dy * dy)));
  const uint32_t distance_field = game + offsetof(core::Game, viewPoint) + 4;  // +66920
  // This write outlives the call: the distance stays in the game object.
  m.Write<float>(distance_field, dist);
  const float fov = m.Read<float>(game + offsetof(core::Game, cameras));
  const float steps = float(m.Read<uint32_t>(SetupAddress() + kSetupLaneSteps));
  // Lane 0 gives angle 0 and so no sideways shift; negative lanes go to the other side. At
  // distance 10, an angle of 0.1 gives a side of about 1.003.
  const float angle = (image::Read(m, image::kPlayK08B8) * (fov / steps)) * float(lane);
  const float s = float(std::tan(double(angle)));
  const float side = m.Read<float>(distance_field) * s;
  const float inverse = one / dist;
  WriteVector(m, forward, dx * inverse, dy * inverse, dz * inverse);
  WriteVector(m, up, rest, one, rest);
  scene::SetAxisNormalised(ctx, frame, forward, up);
  // The forward part is the full distance for every lane, so the lanes spread over a flat plane at
  // the target's depth, not along an arc.
  WriteVector(m, local, side, rest, dist);
  scene::MatrixTransformPoint(ctx, out, frame, local);
}

// Multiplies the active camera's view matrix by the fourth transform and takes the point as a row
// vector, so the view applies first.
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
  // Taken before the division, which loses the sign: a point behind the camera would otherwise
  // look like a mirrored one in front. A front address of 0 means the caller does not want the
  // flag.
  if (front != 0) m.Write<uint8_t>(front, q[2] > Rest(m) ? 1 : 0);
  // The divisor is the third component, so the third value written comes out at about one and
  // carries no depth.
  const float s = One(m) / q[2];
  m.Write<float>(out, q[0] * s);
  m.Write<float>(out + 4, q[1] * s);
  m.Write<float>(out + 8, q[2] * s);
}

// A triangle wave over each cycle: with half 0.5 and slope 2, phases 0, 0.25, 0.5 and 0.75 give 1,
// 0.5, 0 and 0.5.
float BeatPulse(rex::PPCContext& ctx, float now, float offset, float start, float rate) {
  const rex::Memory& m = *ctx.memory;
  const float one = One(m);
  const float half = image::Read(m, image::kPlayHalf);
  const float slope = image::Read(m, image::kPlayK06EC);
  float e = now - start;
  const float r = image::Read(m, image::kBeatsPerSecondFactor) * rate;
  // The cycle count: truncated, its low 32 bits read as unsigned.
  const float cycles = std::trunc(r * e);
  // Converting a non-finite or too large float to int64_t is undefined, so such values count as 0
  // cycles; the limit lies just under 2^63.
  const int64_t whole = std::isfinite(cycles) && std::fabs(cycles) < 9.2e18f ? int64_t(cycles) : 0;
  const uint32_t n = uint32_t(uint64_t(whole));
  // Takes off the whole cycles: at r = 2 and e = 3.3, n is 6, e becomes 0.3 and the phase is 0.6
  // plus the offset.
  e = e - float(n) / r;
  float phase = std::fma(e, r, offset);
  // One subtraction is enough for an offset between 0 and 1, as the cycle fraction itself stays
  // below 1.
  if (phase > one) phase = phase - one;
  if (phase < half) return std::fma(-phase, slope, one);
  return slope * (phase - half);
}

// The logarithm of x to the given base, with a floor for small x. With base 2 and power -1 the
// threshold is 0.5, so 4 gives 2 while 0.25 gives the floor.
float PitchCurve(rex::PPCContext& ctx, float x) {
  const rex::Memory& m = *ctx.memory;
  const double base = ReadDouble(m, image::kPlayPitchBase);
  // Cached on the first call, as the game keeps it.
  static std::atomic<bool> cached{false};
  // Computed once, so a base changed later would alter the threshold but not this divisor.
  static std::atomic<float> log_base{0};
  if (!cached.load(std::memory_order_acquire)) {
    // The value goes in before the flag, and the release and acquire pair ensures that a thread
    // seeing the flag also sees the value.
    log_base.store(float(std::log(base)), std::memory_order_relaxed);
    cached.store(true, std::memory_order_release);
  }
  const float threshold = float(std::pow(base, ReadDouble(m, image::kPitchThresholdPower)));
  if (x > threshold) return float(std::log(double(x))) / log_base.load(std::memory_order_relaxed);
  return image::Read(m, image::kPitchFloor);
}

}  // namespace zt::guest::gameplay
