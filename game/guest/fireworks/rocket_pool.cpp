/*
 * Simulates the rockets in flight and turns them into point sprites. Each update runs a rocket's
 * flight callback, spends its life, then either moves it or retires it, and ends by writing the
 * survivors into the next of three vertex buffers. DrawRocketSprites later reads only what that
 * fill left in currentBuffer and pointCount. RocketPoolInit must come first and
 * RocketPoolBuffersCreate second, since the buffer length depends on the capacity and Init leaves
 * the buffer handles unset. Callbacks may change records and the pool, so the code reads them
 * again after each call.
 */
#include "game/guest/fireworks/rocket_pool.h"

#include <cmath>

#include "console/crt/runtime_library.h"
#include "console/gfx/gfx.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/fireworks/spark_engine.h"
#include "game/guest/gameplay/note_arrows.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::fireworks {
namespace {

float K(const rex::Memory& m, const image::Float& value) { return image::Read(m, value); }

constexpr int32_t kMaxSubSteps = 2;
constexpr uint32_t kBufferCount = 3;
constexpr uint32_t kVertexBytesPerRecord = 140;  // room for 7 vertices a record
constexpr uint32_t kVertexBytesExtra = 20;
constexpr uint32_t kRocketBufferUsage = 8;
constexpr uint32_t kVerticesPerRecord = 7;
// The most 128-byte records whose size fits in 32 bits: 0x1FFFFFF x 128 = 0xFFFFFF80, and one more
// would wrap to 0.
constexpr uint32_t kLargestRecordCount = 0x1FFFFFF;
constexpr uint32_t kArrowNote = 4;  // NoteArrow +4: the note judged when the rocket retires
constexpr uint64_t kStreamDirty = 1;

uint32_t Device(const rex::Memory& m) {
  return m.View<render::RenderDevice>(image::Read(image::kRenderDeviceGlobal))->device;
}

uint32_t RecordAddress(const RocketPool& p, int32_t i) { return p.records + kFlyingRocketSize * uint32_t(i); }

// Gravity, acceleration and drag, the move, and the fades by the fraction
// of life spent.
void MoveRocket(const RocketPool& pool, FlyingRocket& r, float dt) {
  float v[3] = {r.velocity.x, r.velocity.y, r.velocity.z};
  // Gravity joins the velocity before drag is worked out, so drag also acts on this frame's share
  // of the fall.
  v[1] = std::fma(float(pool.gravity), dt, v[1]);
  const float a[3] = {r.acceleration.x, r.acceleration.y, r.acceleration.z};
  const float drag = r.drag;
  float n[3];
  for (int i = 0; i < 3; ++i) {
    n[i] = v[i] + a[i] * dt;
    // Drag is taken from the old v, not from n. With v = 10, no acceleration, drag 0.5 and dt 0.1,
    // the result is 10 - 0.5 = 9.5.
    n[i] = n[i] + (-v[i] * drag) * dt;
  }
  r.velocity = {n[0], n[1], n[2]};
  // The move uses the velocity just computed, not the one the frame began with.
  r.position = {float(r.position.x) + n[0] * dt, float(r.position.y) + n[1] * dt, float(r.position.z) + n[2] * dt};
  const float age = r.age;
  // The caller has already shifted dt from lifeLeft to age, so their sum stays the whole life. It
  // calls only while lifeLeft is above zero. At age 0.5 with 1.5 left, t is 0.25, and a channel
  // fading from 1 to 0 stands at 0.75.
  const float t = age / (age + float(r.lifeLeft));
  for (int i = 0; i < 4; ++i) {
    const float start = r.colourStart[i];
    r.colourNow[i] = start + (float(r.colourEnd[i]) - start) * t;
  }
  const float size_start = float(uint32_t(r.pointSizeStart));
  // The subtraction is done in float so that a shrinking sprite gets a negative difference instead
  // of an unsigned wrap: 8 to 4 at t = 0.25 gives 7.
  r.pointSize = std::fma(float(uint32_t(r.pointSizeEnd)) - size_start, t, size_start);
}

// The retirement of record i: the note's judgement, the retire callback,
// and, unless a callback gave it more life, the arrow's release and the
// swap with the last live record. True when the record was removed.
bool Retire(rex::PPCContext& ctx, uint32_t pool, int32_t i) {
  rex::Memory& m = *ctx.memory;
  const uint32_t at = RecordAddress(*m.View<RocketPool>(pool), i);
  const uint32_t arrow = m.View<FlyingRocket>(at)->arrow;
  if (arrow != 0) {
    const uint32_t note = m.Read<uint32_t>(arrow + kArrowNote);
    if (note != 0) rex::CallVirtual(ctx, note, gameplay::kRocketJudgeHitSlot, at);
  }
  const uint32_t retire = m.View<FlyingRocket>(at)->retireCallback;
  if (retire != 0) rex::Call<void>(ctx, retire, at);
  // A record given more life keeps its slot and its arrow, and count is untouched. The caller then
  // steps past it without moving it this frame.
  if (float(m.View<FlyingRocket>(at)->lifeLeft) > K(m, image::kConstZero)) return false;

  // The arrow is released before the swap below, because the copy overwrites this record's arrow
  // field with that of the last one.
  const uint32_t own_arrow = m.View<FlyingRocket>(at)->arrow;
  if (own_arrow != 0) {
    const uint32_t holder = m.Read<uint32_t>(image::Read(image::kCurrentPlayHolder));
    const uint32_t list = holder != 0 ? uint32_t(m.View<gameplay::PlayHolder>(holder)->arrowList) : 0u;
    CallEntry<&gameplay::ListDestroy>(ctx, image::kListDestroyEntry, list, own_arrow);
  }
  RocketPool* p = m.View<RocketPool>(pool);
  const int32_t last = p->count - 1;
  p->count = last;
  // Filling the hole from the end keeps the live records packed. With 5 live and i = 1, record 4
  // is copied to slot 1 and count becomes 4; when i is the last record, lowering count is enough.
  if (i != last) {
    const uint32_t from = RecordAddress(*p, last);
    CopyFlyingRocket(ctx, at, from);
    const uint32_t moved_arrow = m.View<FlyingRocket>(at)->arrow;
    // The first word of an arrow holds its rocket's address, so it must follow the record to the
    // new slot or it would point at a dead one.
    if (moved_arrow != 0) m.Write<uint32_t>(moved_arrow, at);
  }
  return true;
}

}  // namespace

uint32_t PackColour(const rex::Memory& memory, const float rgba[4]) {
  const image::Float* scale[4] = {&image::kColourPackScaleX, &image::kColourPackScaleY, &image::kColourPackScaleZ,
                                  &image::kColourPackScaleW};
  constexpr int kShift[4] = {16, 8, 0, 24};  // red, green, blue, alpha
  uint32_t out = 0;
  for (int lane = 0; lane < 4; ++lane) {
    // Each lane fills its own byte, so OR is enough to join them: red 16, green 0, blue 1 and
    // alpha 255 give 0xFF100001.
    out |= uint32_t(PackLane(rgba[lane], image::Read(memory, *scale[lane]))) << kShift[lane];
  }
  return out;
}

uint32_t RocketPoolInit(rex::PPCContext& ctx, uint32_t pool, int32_t capacity) {
  rex::Memory& m = *ctx.memory;
  const float zero = K(m, image::kConstZero);
  const uint32_t records = uint32_t(capacity) + 1;
  // A product that would wrap could yield a small array for a large capacity, so an all-ones size
  // is requested instead.
  const uint32_t bytes = records > kLargestRecordCount ? 0xFFFFFFFFu : records * kFlyingRocketSize;
  const uint32_t raw = console::OperatorNewArray(ctx, bytes);
  if (raw != 0) {
    for (uint32_t i = 0; i < records; ++i) {
      FlyingRocket* r = m.View<FlyingRocket>(raw + kFlyingRocketSize * i);
      r->position = r->velocity = r->acceleration = {zero, zero, zero};
    }
  }
  RocketPool* p = m.View<RocketPool>(pool);
  p->gravity = K(m, image::kConstGravity);
  p->subStepEnabled = 1;
  p->maxSubSteps = kMaxSubSteps;
  p->lastTime = zero;
  p->recordsRaw = raw;
  // Rounds up to the next multiple of 128, for example 0x1010 to 0x1080. This skips at most 127
  // bytes, which the extra record covers.
  p->records = raw == 0 ? 0u : (raw + 127u) & ~127u;
  p->capacity = raw == 0 ? 0 : capacity;
  p->count = 0;
  p->currentBuffer = 0;
  p->bufferIndex = 0;
  p->pointCount = 0;
  return pool;
}

int32_t RocketPoolBuffersCreate(rex::PPCContext& ctx, uint32_t pool) {
  rex::Memory& m = *ctx.memory;
  // A capacity of 100 gives 14020 bytes. FillRocketVertices stops at 7 x capacity vertices of 20
  // bytes, so it stays within this length.
  const uint32_t length = uint32_t(int32_t(m.View<RocketPool>(pool)->capacity)) * kVertexBytesPerRecord + kVertexBytesExtra;
  bool all = true;
  for (uint32_t b = 0; b < kBufferCount; ++b) {
    const uint32_t buffer = console::GfxCreateBuffer(ctx, length, kRocketBufferUsage, 0);
    m.View<RocketPool>(pool)->vertexBuffers[b] = buffer;
    // A failure doesn't end the loop: the remaining buffers are still created, and the failed slot
    // holds 0.
    all = all && buffer != 0;
  }
  RocketPool* p = m.View<RocketPool>(pool);
  p->bufferIndex = 0;
  p->currentBuffer = p->vertexBuffers[0];
  return all ? 0 : -1;
}

void UpdateFlyingRockets(rex::PPCContext& ctx, uint32_t pool, float time) {
  rex::Memory& m = *ctx.memory;
  RocketPool* p = m.View<RocketPool>(pool);
  const float dt = time - float(p->lastTime);
  p->lastTime = time;
  // With sub-steps enabled this is how often each flight callback runs, capped at maxSubSteps. A
  // frame too short to give one step runs no callback, though the rocket still ages and moves.
  int32_t steps = rex::SaturateToInt32(dt * K(m, image::kSubStepRate));
  if (steps > p->maxSubSteps) steps = p->maxSubSteps;
  const float zero = K(m, image::kConstZero);

  for (int32_t i = 0; i < m.View<RocketPool>(pool)->count;) {
    const uint32_t at = RecordAddress(*m.View<RocketPool>(pool), i);
    const uint32_t callback = m.View<FlyingRocket>(at)->flightCallback;
    if (callback != 0) {
      const int32_t runs = m.View<RocketPool>(pool)->subStepEnabled == 0 ? 1 : steps;
      // Every run is handed the whole frame's dt, not a share of it.
      for (int32_t s = 0; s < runs; ++s) rex::Call<void>(ctx, callback, at, dt);
    }
    FlyingRocket* r = m.View<FlyingRocket>(at);
    r->lifeLeft = float(r->lifeLeft) - dt;
    r->age = float(r->age) + dt;
    // Life of exactly zero counts as spent and goes to Retire.
    if (float(r->lifeLeft) > zero) {
      MoveRocket(*m.View<RocketPool>(pool), *r, dt);
      ++i;
      continue;
    }
    // A removed record's slot now holds the last one: visit it again.
    if (!Retire(ctx, pool, i)) ++i;
  }
  FillRocketVertices(ctx, pool);
}

void FillRocketVertices(rex::PPCContext& ctx, uint32_t pool) {
  rex::Memory& m = *ctx.memory;
  RocketPool* p = m.View<RocketPool>(pool);
  // The index moves on before writing, so the first fill after creation uses buffer 1, then 2,
  // then 0.
  int32_t index = p->bufferIndex + 1;
  if (index >= int32_t(kBufferCount)) index = 0;
  p->bufferIndex = index;
  p->currentBuffer = p->vertexBuffers[index];
  const uint32_t buffer = p->currentBuffer;
  // Cleared before the lock so that a failed lock leaves the draw with nothing to do, not with an
  // old count for a different buffer.
  p->pointCount = 0;
  const uint32_t data = console::GfxLockBufferRange(ctx, buffer, 0, 0, 0);
  if (data == 0) return;  // nothing to write into: no points this frame
  p = m.View<RocketPool>(pool);
  const float zero = K(m, image::kConstZero);
  const int32_t limit = int32_t(kVerticesPerRecord) * p->capacity;
  int32_t points = 0;
  for (int32_t i = 0; i < p->count; ++i) {
    const FlyingRocket& r = *m.View<FlyingRocket>(RecordAddress(*p, i));
    // A skipped rocket takes no vertex, so points can lag behind i and the written vertices stay
    // contiguous.
    if (float(r.position.y) < zero) continue;
    if (points >= limit) break;
    const float colour[4] = {r.colourNow[0], r.colourNow[1], r.colourNow[2], r.colourNow[3]};
    SpriteVertex* v = m.View<SpriteVertex>(data + kSpriteVertexStride * uint32_t(points));
    v->x = float(r.position.x);
    v->y = float(r.position.y);
    v->z = float(r.position.z);
    v->colour = PackColour(m, colour);
    v->size = float(r.pointSize);
    ++points;
  }
  p->pointCount = points;
  console::GfxUnlockResource(ctx, buffer);
}

uint32_t DrawRocketSprites(rex::PPCContext& ctx, uint32_t pool) {
  const rex::Memory& m = *ctx.memory;
  const RocketPool* p = m.View<RocketPool>(pool);
  const int32_t points = p->pointCount;
  if (points == 0) return 0;
  const uint32_t buffer = p->currentBuffer;
  const uint32_t device = Device(m);
  console::GfxSetStreamSource(ctx, device, 0, buffer, 0, kSpriteVertexStride, kStreamDirty);
  console::GfxDrawVerticesB(ctx, device, kPointList, 0, uint32_t(points));
  // Unbinds the stream so the device no longer refers to this buffer when its turn to be locked
  // comes round again.
  console::GfxSetStreamSource(ctx, device, 0, 0, 0, 0, kStreamDirty);
  return 0;
}

void CopyFlyingRocket(rex::PPCContext& ctx, uint32_t destination, uint32_t source) {
  const rex::Memory& m = *ctx.memory;
  if (destination == source) return;
  // Copies the record alone; repointing the arrow that refers to it is left to the caller, as
  // Retire does.
  const FlyingRocket from = *m.View<FlyingRocket>(source);
  *m.View<FlyingRocket>(destination) = from;
}

void RegisterRocketPool(rex::FunctionTable& table) {
  RegisterEntry<&UpdateFlyingRockets>(table, image::kUpdateFlyingRocketsEntry);
  RegisterEntry<&DrawRocketSprites>(table, image::kDrawRocketSpritesEntry);
}

}  // namespace zt::guest::fireworks
