/*
 * Runs a rocket's per-frame flight callbacks: each call pulses the point size with the beat, sheds
 * a random number of trail particles and now and then queues a glint. It does not move the rocket;
 * it reads the position, velocity and age found in the record. Straight and curved flight share
 * RocketFlight and differ only in how a particle gets its velocity. Draws come from two sources,
 * the shared random word and the C runtime's rand, so adding or reordering draws changes all that
 * follow. The sine and cosine helpers at the end serve the burst rotation.
 */
#include "game/guest/fireworks/rocket_flight.h"

#include <cmath>

#include "console/crt/runtime_library.h"
#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/fireworks/firework_settings.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/fireworks/trail_sprites.h"
#include "game/guest/gameplay/play_geometry.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/camera.h"
#include "game/guest/scene/sincos.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::fireworks {
namespace {

using scene::Vec3;

float K(const rex::Memory& m, const image::Float& value) { return image::Read(m, value); }

// One draw of the shared random word as a fraction in [0, 1).
float DrawUnit(const rex::Memory& m) { return float(core::DrawRandom(m)) * K(m, image::kRandomScale); }

// The particles this call sheds for a draw: amount / u truncated, its low
// 32 bits unsigned (a zero u gives the largest count, not a number none).
uint32_t ParticleCount(float amount, float u) { return uint32_t(uint64_t(rex::SaturateToInt64(amount / u))); }

// LaunchRocket tests this same word for the starting size; zero selects size A in both places.
constexpr uint32_t kProgressBrightnessWord = 4;
constexpr uint32_t kGlintKind = 0;
constexpr uint32_t kGlintCount = 1;
constexpr uint32_t kScheduledDueTime = 72;

// The point size pulsed with the beat of the rocket's note.
void PulsePointSize(rex::PPCContext& ctx, uint32_t rocket) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t scheduled = m.View<FlyingRocket>(rocket)->scheduled;
  if (scheduled == 0) return;
  const float offset = K(m, image::kChartTimeOffset);
  const float rate = K(m, image::kChartTempo);
  // The due time gives the note's own place within the beat cycle, and BeatPulse measures the
  // current song position against that place.
  const float phase = CyclePhase(ctx, m.Read<float>(scheduled + kScheduledDueTime), offset, rate);
  const float now = m.View<core::Game>(image::Read(image::kGame))->songPosition;
  const float pulse = gameplay::BeatPulse(ctx, now, phase, offset, rate);
  // Cubing keeps the swell short around the peak: a pulse of 0.5 adds only 0.125 of the cube
  // factor, a pulse of 1 all of it.
  const float factor = std::fma(pulse * pulse * pulse, K(m, image::kPulseCubeFactor), K(m, image::kRocketOne));
  FlyingRocket* r = m.View<FlyingRocket>(rocket);
  const uint32_t player = r->playerIndex < 2 ? r->playerIndex : 0;
  const bool option = m.Read<uint32_t>(core::ProgressRecordAddress(player) + kProgressBrightnessWord) != 0;
  const float size = K(m, option ? image::kLaunchPointSizeB : image::kLaunchPointSizeA) * factor;
  r->pointSize = size;
  // Both ends of the life get the pulsed size, so a blend between them yields this value and does
  // not undo the pulse.
  r->pointSizeStart = r->pointSizeEnd = uint8_t(rex::SaturateToInt64(size));
}

// One trail particle into `record` (a free record of the random-sprite list).
void FillParticle(const rex::Memory& m, uint32_t record, const FlyingRocket& r, float life, Vec3 velocity) {
  // The record comes from PoolTake48 uncleared, so each field the trail needs has to be set here.
  TrailParticle* p = m.View<TrailParticle>(record);
  p->position = r.position;
  p->life = K(m, image::kRocketOne);
  p->velocity = {velocity.x, velocity.y, velocity.z};
  // The decay is the reciprocal of the drawn lifetime: 0.5 gives a decay of 2, and a life falling
  // from one at that rate reaches zero after 0.5.
  p->decay = K(m, image::kRocketOne) / life;
  // Particles take the launch colour, not the rocket's current one.
  for (int i = 0; i < 4; ++i) p->colour[i] = float(r.colourStart[i]);
}

// Spreads lifetimes evenly from the shortest up to, but not including, shortest plus range.
float DrawLifetime(const rex::Memory& m) {
  const uint32_t x = core::DrawRandom(m);
  return std::fma(float(x) * K(m, image::kTrailLifeRange), K(m, image::kRandomScale), K(m, image::kTrailShortestLife));
}

// The share of the rocket's own velocity that a particle inherits, to which each flight kind adds
// its spread.
Vec3 Carry(const rex::Memory& m, const FlyingRocket& r) {
  const float c = K(m, image::kTrailCarryFactor);
  return {float(r.velocity.x) * c, float(r.velocity.y) * c, float(r.velocity.z) * c};
}

// The lifetime is drawn before a slot is taken, so a full list still uses up one shared draw.
// CurvedParticle takes the slot first and then draws nothing.
void StraightParticle(rex::PPCContext& ctx, uint32_t rocket, uint32_t list) {
  const rex::Memory& m = *ctx.memory;
  const float life = DrawLifetime(m);
  const uint32_t record = PoolTake48(ctx, list);
  if (record == 0) return;
  const float t = life / (K(m, image::kTrailShortestLife) + K(m, image::kTrailLifeRange));
  const Vec3 d = RandomConeVector(ctx);
  const FlyingRocket& r = *m.View<FlyingRocket>(rocket);
  const Vec3 carry = Carry(m, r);
  // Particles that live longer spread more slowly. With a shortest life of 1 and a range of 3, a
  // life of 1 gives t = 0.25 and three quarters of the spread speed; a life near 4 gives almost
  // none.
  const float s = K(m, image::kTrailSpreadSpeed) * (K(m, image::kRocketOne) - t);
  FillParticle(m, record, r, life, {carry.x + d.x * s, carry.y + d.y * s, carry.z + d.z * s});
}

void CurvedParticle(rex::PPCContext& ctx, uint32_t rocket, uint32_t list) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t record = PoolTake48(ctx, list);
  if (record == 0) return;
  const float life = DrawLifetime(m);
  const FlyingRocket& r = *m.View<FlyingRocket>(rocket);
  const scene::Unit u{K(m, image::kConstZero), K(m, image::kRocketOne)};
  scene::Mat4 frame = scene::Identity(u);
  const Vec3 v{r.velocity.x, r.velocity.y, r.velocity.z};
  const float k = u.one / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // The frame is aligned with the direction of flight, so that the ring offset below turns with
  // the rocket.
  scene::SetAxisNormalised(frame, {v.x * k, v.y * k, v.z * k}, frame.row(1), u.one);
  // The angle depends on age alone, so particles shed in one call leave in the same direction, and
  // the direction circles as the rocket ages.
  const float angle = K(m, image::kTrailRingAngleRate) * float(r.age);
  const Vec3 q = scene::TransformPoint(
      frame, {float(std::sin(double(angle))), float(std::cos(double(angle))), u.zero});
  const Vec3 carry = Carry(m, r);
  const float s = K(m, image::kTrailRingSpeed);
  FillParticle(m, record, r, life, {carry.x + q.x * s, carry.y + q.y * s, carry.z + q.z * s});
}

void RocketFlight(rex::PPCContext& ctx, uint32_t rocket, float step, bool curved) {
  const rex::Memory& m = *ctx.memory;
  PulsePointSize(ctx, rocket);

  const uint32_t list = m.View<core::Game>(image::Read(image::kGame))->randomSprites;
  const float amount = K(m, image::kTrailParticleRate) * step;
  uint32_t n = ParticleCount(amount, DrawUnit(m));
  // The limit is drawn afresh after each particle, so the first draw does not fix the count. With
  // an amount of 0.5, a draw of 0.2 gives n = 2; after one particle a draw of 0.4 gives n = 1 and
  // the loop ends. This also keeps a zero draw, with its huge count, from running on.
  for (uint32_t emitted = 0; emitted < n;) {
    if (curved) {
      CurvedParticle(ctx, rocket, list);
    } else {
      StraightParticle(ctx, rocket, list);
    }
    // An attempt counts even when the list was full and nothing was written.
    ++emitted;
    n = ParticleCount(amount, DrawUnit(m));
  }

  // The chance applies to each call and is not scaled by the step, so more frames per second mean
  // more glints.
  if (DrawUnit(m) < K(m, image::kTrailGlintThreshold)) {
    rex::Call<void>(ctx, image::Read(image::kSceneQueueRocketPointEntry),
                    uint32_t(m.View<core::Game>(image::Read(image::kGame))->sceneState), kGlintKind,
                    rocket + uint32_t(offsetof(FlyingRocket, position)), K(m, image::kGlintPointValue), kGlintCount);
  }
}

}  // namespace

// Gives a unit vector in any direction of the full sphere. Points outside the unit ball are drawn
// again, since normalising them too would favour the corners of the cube; (0.9, 0.9, 0.9) has
// squared length 2.43 and is rejected. A zero vector is also redrawn, as it has no direction to
// scale.
Vec3 RandomConeVector(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const float scale = K(m, image::kRandToUnit), two = K(m, image::kRocketTwo), one = K(m, image::kRocketOne);
  auto component = [&] { return std::fma(float(console::CrtRand(ctx)) * scale, two, -one); };
  Vec3 v;
  float length_squared;
  do {
    v.x = component();
    v.y = component();
    v.z = component();
    length_squared = v.x * v.x + v.y * v.y + v.z * v.z;
  } while (length_squared > one || length_squared == 0.0f);
  // For (0.3, 0, 0.4) the squared length is 0.25, k is 2 and the result is (0.6, 0, 0.8).
  const float k = one / std::sqrt(length_squared);
  return {v.x * k, v.y * k, v.z * k};
}

void RandomConeVector(rex::PPCContext& ctx, uint32_t out) {
  scene::StoreVector(*ctx.memory, out, RandomConeVector(ctx));
}

// Takes the next slot of the list and gives its address, or 0 when the list is full, which callers
// must test.
uint32_t PoolTake48(rex::PPCContext& ctx, uint32_t list) {
  RandomSpriteList* l = ctx.memory->View<RandomSpriteList>(list);
  // Read as unsigned, a negative count becomes very large and fails the capacity test instead of
  // indexing before the array.
  const uint32_t used = uint32_t(int32_t(l->trailPointCount));
  if (used >= uint32_t(int32_t(l->trailPointCapacity))) return 0;
  l->trailPointCount = int32_t(used + 1);
  return l->trailPoints + kTrailParticleSize * used;
}

// Two separate functions are needed because the rocket record stores a callback address, with no
// room for a flag.
void RocketFlightStraight(rex::PPCContext& ctx, uint32_t rocket, float step) { RocketFlight(ctx, rocket, step, false); }
void RocketFlightCurved(rex::PPCContext& ctx, uint32_t rocket, float step) { RocketFlight(ctx, rocket, step, true); }

SinCos4 BurstSinCos(const rex::Memory& memory, const scene::Vec4& angles) {
  const scene::SinCosSeries series = scene::ReadSinCosSeries(memory);
  SinCos4 r;
  for (int i = 0; i < 4; ++i) {
    const scene::SinCos sc = scene::SeriesSinCos(series, angles[i]);
    r.sin[i] = sc.sin;
    r.cos[i] = sc.cos;
  }
  return r;
}

void BurstSinCos(rex::PPCContext& ctx, uint32_t sin_out, uint32_t cos_out, uint32_t angles) {
  const rex::Memory& m = *ctx.memory;
  // Both results are complete before the first store, so either output may overlap the angles.
  const SinCos4 r = BurstSinCos(m, scene::LoadVector4(m, angles));
  scene::StoreVector4(m, sin_out, r.sin);
  scene::StoreVector4(m, cos_out, r.cos);
}

float ColourIndexFloat(rex::PPCContext& ctx, uint32_t index) { return TokenFloatA(ctx, index); }

// These are the two entries LaunchRocket chooses between, so both must be in the table.
void RegisterRocketFlight(rex::FunctionTable& table) {
  RegisterEntry<&RocketFlightStraight>(table, image::kRocketFlightStraightEntry);
  RegisterEntry<&RocketFlightCurved>(table, image::kRocketFlightCurvedEntry);
}

}  // namespace zt::guest::fireworks
