/*
 * Sets up the scene state and runs its growable record arrays, burst light slots and request
 * queue. An append works from a host copy of the record, grows a full array through its resize
 * function and then stores the copy. SceneStateInit has to come first: it overwrites the array
 * headers without freeing any storage, then loads the textures and creates the vertex buffers that
 * the sprite pass draws with. Resizing moves an array's storage, so a data address taken before an
 * append must not be used after it.
 */
#include "game/guest/scene/scene_state.h"

#include <algorithm>
#include <cstring>

#include "console/gfx/gfx.h"
#include "game/guest/core/fatal_text.h"
#include "game/guest/core/file_helpers.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::scene {

namespace {

constexpr uint32_t kRecord24 = 24;
// 178,956,970 records of 24 bytes take 4,294,967,280 bytes, which still fits a 32-bit size; one
// more record would wrap it to a tiny allocation.
constexpr int32_t kMaxRecords24 = 0x0AAAAAAA;
constexpr uint32_t kRecord64 = 64;
constexpr uint32_t kSpriteTextureFormat = 0x1A200153;

// Grows a full array to 2*capacity+1 and stores the record's bytes in slot
// `count`. Callers copy the record out first since it may lie in the
// storage that the resize moves. False when the array could not grow.
template <uint32_t Size, auto Resize>
bool Append(rex::PPCContext& ctx, uint32_t array, const uint8_t* copy) {
  rex::Memory& m = *ctx.memory;
  RecordArray* a = m.View<RecordArray>(array);
  int32_t count = a->count;
  if (count == a->capacity) {
    // From an empty array the capacities run 1, 3, 7, 15; the added one is what lets a capacity of
    // 0 grow at all.
    if (Resize(ctx, array, 2 * count + 1, count) == 0) return false;
    a = m.View<RecordArray>(array);
    // A resize that leaves no room (a capacity that cannot grow) stores nothing.
    if (a->count >= a->capacity) return false;
  }
  std::memcpy(m.Translate(a->data + uint32_t(count) * Size, Size), copy, Size);
  a->count = count + 1;
  return true;
}

// Gives the 64-byte resize the signature that Append takes as its template argument.
uint32_t Resize64(rex::PPCContext& ctx, uint32_t array, int32_t capacity, int32_t keep) {
  return CallEntry<&render::ResizeArray64>(ctx, image::kResizeArray64Entry, array, capacity, keep);
}

}  // namespace

uint32_t ResizeArray24(rex::PPCContext& ctx, uint32_t array, int32_t capacity, int32_t keep) {
  rex::Memory& m = *ctx.memory;
  RecordArray* a = m.View<RecordArray>(array);
  if (capacity == a->capacity) return 1;
  // The capacity is stored as given, even when negative. No path here touches the count, so a
  // caller that frees the storage must clear the count itself.
  if (capacity <= 0) {
    m.heap().Free(a->data);
    a->data = 0;
    a->capacity = capacity;
    return 1;
  }
  if (capacity < a->capacity) return 1;
  if (capacity > kMaxRecords24) return 0;
  // The new storage is obtained before the old is freed, so a failed allocation returns with the
  // array still whole.
  uint32_t data = m.heap().Allocate(uint32_t(capacity) * kRecord24);
  if (data == 0) return 0;
  a = m.View<RecordArray>(array);
  if (keep > 0 && a->data != 0) {
    // Never more than the old storage holds.
    uint32_t bytes = uint32_t(std::min(keep, int32_t(a->capacity))) * kRecord24;
    std::memcpy(m.Translate(data, bytes), m.Translate(a->data, bytes), bytes);
  }
  m.heap().Free(a->data);
  a->data = data;
  a->capacity = capacity;
  return 1;
}

void AppendRecord24(rex::PPCContext& ctx, uint32_t array, uint32_t record) {
  uint8_t copy[kRecord24];
  std::memcpy(copy, ctx.memory->Translate(record, kRecord24), kRecord24);
  Append<kRecord24, &ResizeArray24>(ctx, array, copy);
}

void AppendSprite64(rex::PPCContext& ctx, uint32_t array, uint32_t record) {
  uint8_t copy[kRecord64];
  std::memcpy(copy, ctx.memory->Translate(record, kRecord64), kRecord64);
  Append<kRecord64, &Resize64>(ctx, array, copy);
}

void AddBurstLight(rex::PPCContext& ctx, uint32_t scene, uint32_t position, uint32_t colour, float duration) {
  rex::Memory& m = *ctx.memory;
  uint32_t count = m.Read<uint32_t>(scene + kSceneBurstLightCount);
  BurstLight* lights = m.View<BurstLight>(scene + kSceneBurstLights);
  uint32_t slot = 0;
  if (count < kBurstLightSlots) {
    slot = count;
    m.Write<uint32_t>(scene + kSceneBurstLightCount, count + 1);
  } else {
    // Strictly weaker only: a tie keeps the lower slot, a NaN is never taken.
    for (uint32_t i = 1; i < kBurstLightSlots; ++i) {
      // Strengths 0.5, 0.2, 0.9, 0.2, 0.7, 1.0 pick slot 1: it beats slot 0, and slot 3 only
      // equals it.
      if (float(lights[i].strength) < float(lights[slot].strength)) slot = i;
    }
  }
  BurstLight& light = lights[slot];
  for (int i = 0; i < 3; ++i) {
    light.position[i] = m.Read<float>(position + 4 * i);
    light.colour[i] = m.Read<float>(colour + 4 * i);
  }
  float one = image::Read(m, image::kConstOne);
  light.strength = one;
  // FadeBurstLights takes fadeRate times the time step off the strength, so a duration of 2 gives
  // a rate of 0.5 and the light is spent after 2 units of clock. The duration must be above zero.
  light.fadeRate = one / duration;
}

uint32_t SceneStateInit(rex::PPCContext& ctx, uint32_t scene, int32_t sprite_limit) {
  rex::Memory& m = *ctx.memory;
  SceneState* s = m.View<SceneState>(scene);
  s->sortScratch = RecordArray{};
  s->sprites = RecordArray{};
  s->useTextureB = 0;
  s->resetRequested = 0;
  s->rocketPoints = RecordArray{};
  s->spriteLimit = sprite_limit;
  // A failed reservation is not fatal: the array then grows on demand.
  Resize64(ctx, scene + kSceneSprites, sprite_limit, 0);
  s = m.View<SceneState>(scene);
  s->burstLightCount = 0;
  core::LoadTextureOrFail(ctx, scene + offsetof(SceneState, spriteTextureA), image::kSceneSpriteTextureA,
                          kSpriteTextureFormat, image::kSceneFatalTextureA);
  core::LoadTextureOrFail(ctx, scene + offsetof(SceneState, spriteTextureB), image::kSceneSpriteTextureB,
                          kSpriteTextureFormat, image::kSceneFatalTextureB);
  const float zero = image::Read(m, image::kConstZero);
  const float one = image::Read(m, image::kConstOne);
  const float end = image::Read(m, image::kSpriteEndLevel);
  s = m.View<SceneState>(scene);
  // The sprite pass blends these two colours by life. Red starts at its own level while green,
  // blue and alpha start at one; alpha ends at zero, so a sprite has faded out when its life is
  // spent.
  const float start_colour[4] = {image::Read(m, image::kTrailDamping), one, one, one};
  const float end_colour[4] = {end, end, end, zero};
  for (int i = 0; i < 4; ++i) {
    s->spriteColourStart[i] = start_colour[i];
    s->spriteColourEnd[i] = end_colour[i];
  }
  s->vertexBufferIndex = 0;
  // The first update measures its time step from here: a clock of 0.5 gives a step of 0.5.
  s->lastClock = zero;
  for (uint32_t i = 0; i < kSceneVertexBuffers; ++i) {
    // Room for every sprite up to the limit: a limit of 100 makes each buffer 11,200 bytes.
    const uint32_t buffer = console::GfxCreateBuffer(ctx, uint32_t(sprite_limit) * kSceneSpriteVertexBytes, 0, 0);
    m.View<SceneState>(scene)->spriteVertexBuffers[i] = buffer;
    if (buffer == 0) core::RaiseFatalError(ctx, image::kSceneFatalVertexBuffer);
  }
  return scene;
}

void SceneQueueRocketPoint(rex::PPCContext& ctx, uint32_t scene, uint32_t kind, uint32_t position, float spread,
                           uint32_t count) {
  rex::Memory& m = *ctx.memory;
  SceneRocketPoint point{};
  point.kind = kind;
  for (int i = 0; i < 3; ++i) point.position[i] = m.Read<float>(position + 4 * i);
  point.spread = spread;
  point.count = count;
  // The be fields already hold console byte order, so the bytes go into the array unchanged. The
  // kind is not checked here; SpawnSceneSprites drops kinds it does not know when it empties the
  // queue.
  uint8_t bytes[sizeof point];
  std::memcpy(bytes, &point, sizeof point);
  Append<kRecord24, &ResizeArray24>(ctx, scene + kSceneRocketPoints, bytes);
}

}  // namespace zt::guest::scene
