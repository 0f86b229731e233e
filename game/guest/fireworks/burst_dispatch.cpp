/*
 * Starts one firework burst from an origin record. SpawnBurst either edits that record in place
 * and stops, or writes the flash record, prepares its own copy of the kind's section and passes it
 * to the builder the table holds for the kind. Light and heads-up flash follow the builder and
 * take their position from the same origin record. Builders and scene functions are called through
 * console addresses read from the image. Random draws come from one sequence, the section's
 * variation first and the rotations after it, so reordering them changes every later value.
 */
#include "game/guest/fireworks/burst_dispatch.h"

#include <cmath>

#include "console/crt/runtime_library.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/fireworks/burst_builders.h"
#include "game/guest/fireworks/firework_settings.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/fireworks/spark_records.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/scene_state.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::fireworks {
namespace {

float K(rex::PPCContext& ctx, const image::Float& value) { return image::Read(*ctx.memory, value); }

uint32_t GameWord(rex::PPCContext& ctx, uint32_t offset) {
  return ctx.memory->Read<uint32_t>(image::Read(image::kGame) + offset);
}

uint8_t LowByte(float f) { return uint8_t(rex::SaturateToInt32(f)); }

// Resets the record with state byte 2. The kStateKind branch of SpawnBurst acts only on state 0,
// so it leaves a re-armed record alone. The caller has already ruled out a zero origin.
void Rearm(rex::PPCContext& ctx, uint32_t origin) {
  rex::Memory& m = *ctx.memory;
  const float size = K(ctx, image::kBurstRearmSize);
  m.Write<uint8_t>(origin + 0, 2);
  m.Write<uint8_t>(origin + 1, 0);
  m.Write<float>(origin + 4, size);
  m.Write<uint8_t>(origin + 2, LowByte(size));
  m.Write<uint8_t>(origin + 3, LowByte(K(ctx, image::kBurstRearmSizeEnd)));
  m.Write<float>(origin + kOriginLife, K(ctx, image::kBurstRearmLife));
  const uint32_t colour = image::Read(image::kBurstRearmColour);
  const uint32_t second = image::Read(image::kBurstRearmSecondColour);
  for (uint32_t i = 0; i < 4; ++i) {
    const float c = m.Read<float>(colour + 4 * i);
    m.Write<float>(origin + 12 + 4 * i, c);
    // The first colour is stored twice; this second copy is the one Flash and Light read for a
    // later burst.
    m.Write<float>(origin + kOriginBurstColour + 4 * i, c);
    m.Write<float>(origin + 28 + 4 * i, m.Read<float>(second + 4 * i));
  }
  m.Write<uint32_t>(origin + 116, 0);
  m.Write<uint32_t>(origin + 124, 0);
  // The arrow is optional: with a zero address there is nothing to switch off, and the write would
  // land near address 0.
  if (const uint32_t arrow = m.Read<uint32_t>(origin + kOriginArrow); arrow != 0) {
    m.Write<uint8_t>(arrow + kArrowLive, 0);
  }
}

// Fills a single shared record, so a second burst overwrites the first one's flash. Only three
// colour lanes are used, each raised by the constant.
void Flash(rex::PPCContext& ctx, uint32_t origin) {
  rex::Memory& m = *ctx.memory;
  const float one = K(ctx, image::kConstOne);
  BurstFlash* f = m.View<BurstFlash>(image::Read(image::kBurstFlash));
  for (uint32_t i = 0; i < 3; ++i) {
    f->position[i] = m.Read<float>(origin + kOriginPosition + 4 * i);
    f->colour[i] = m.Read<float>(origin + kOriginBurstColour + 4 * i) + one;
  }
  f->last = K(ctx, image::kClearedFieldFloat);
  f->intensity = K(ctx, image::kBurstFlashIntensity);
}

// The two rotations of kinds 3 and 12, from two more draws.
void RandomRotations(rex::PPCContext& ctx, uint32_t m1, uint32_t m2) {
  const float k2 = K(ctx, image::kRotatedAngleScale);
  // The two draws stay in separate statements to fix their order; inside one call's argument list
  // C++ would leave it open.
  const float a = k2 * float(core::DrawRandom(*ctx.memory));
  const float b = k2 * float(core::DrawRandom(*ctx.memory));
  // Both matrices share angles a and b and differ only in the middle one, so the twin is the same
  // orientation with another tilt.
  BurstRotationMatrix(ctx, m1, a, K(ctx, image::kClearedFieldFloat), b);
  BurstRotationMatrix(ctx, m2, a, K(ctx, image::kBurstSecondTilt), b);
}

// The form decides the call's argument list: plain builders take five arguments, the others a
// sixth, a matrix or a shape address.
struct Builder {
  const image::Address* entry;
  enum Form { kPlain, kRotated, kModel } form;
};

// Builders of kinds 2..18.
constexpr Builder kBuilders[17] = {
    {&image::kBuildBurstKind0Entry, Builder::kPlain},  {&image::kBuildBurstKind1Entry, Builder::kRotated},
    {&image::kBuildBurstKind2Entry, Builder::kPlain},  {&image::kBuildBurstKind3Entry, Builder::kPlain},
    {&image::kBuildBurstKind4Entry, Builder::kPlain},  {&image::kBuildBurstKind5Entry, Builder::kPlain},
    {&image::kBuildBurstKind6Entry, Builder::kPlain},  {&image::kBuildBurstKind7Entry, Builder::kPlain},
    {&image::kBuildBurstKind8Entry, Builder::kPlain},  {&image::kBuildBurstKind9Entry, Builder::kPlain},
    {&image::kBuildBurstKind10Entry, Builder::kRotated}, {&image::kBuildBurstKind6Entry, Builder::kPlain},
    {&image::kBuildBurstKind4Entry, Builder::kPlain},  {&image::kBuildBurstKind6Entry, Builder::kPlain},
    {&image::kBuildBurstKind7Entry, Builder::kPlain},  {&image::kBuildBurstKind8Entry, Builder::kPlain},
    {&image::kBuildBurstKind16Entry, Builder::kModel},
};

// The kind must already be within the table, as the index is not checked here. Later rows reuse
// builders: kind 14 gives row 12, which is builder 4, the same one kind 6 uses.
void RunBuilder(rex::PPCContext& ctx, int32_t kind, uint32_t origin, uint32_t c, uint32_t section, bool twin,
                uint32_t model) {
  const Builder& b = kBuilders[kind - kFirstBuiltKind];
  const uint32_t position = origin + kOriginPosition;
  const uint32_t motion = origin + kOriginMotion;
  const uint32_t address = image::Read(*b.entry);
  switch (b.form) {
    case Builder::kPlain:
      rex::Call<void>(ctx, address, position, motion, c, c + 1, section);
      // The twin repeats the burst with the colours swapped: for c = 2 the calls get 2, 3 and then
      // 3, 2. SpawnBurst has halved the spark count beforehand to share it between the two.
      if (twin) rex::Call<void>(ctx, address, position, motion, c + 1, c, section);
      break;
    case Builder::kRotated: {
      rex::StackRecord<Matrix4> m1(ctx), m2(ctx);
      // Both matrices are made even without a twin, so a rotated burst takes two draws either way.
      RandomRotations(ctx, m1.address(), m2.address());
      rex::Call<void>(ctx, address, position, motion, c, c + 1, section, m1.address());
      if (twin) rex::Call<void>(ctx, address, position, motion, c + 1, c, section, m2.address());
      break;
    }
    case Builder::kModel: {
      const rex::Memory& m = *ctx.memory;
      constexpr uint32_t kSecondShape = 36;
      // Needs both a shape address and a nonzero first word. Otherwise no emitter starts, though
      // the light and heads-up flash can still follow.
      if (model == 0 || m.Read<uint32_t>(model) == 0) break;
      if (twin && m.Read<uint32_t>(model + kSecondShape) != 0) {
        rex::Call<void>(ctx, address, position, motion, c, c + 1, section, model);
        rex::Call<void>(ctx, address, position, motion, c + 1, c, section, model + kSecondShape);
      } else {
        rex::Call<void>(ctx, address, position, motion, c, c + 1, section, model);
      }
      break;
    }
  }
}

void Light(rex::PPCContext& ctx, uint32_t origin) {
  rex::Memory& m = *ctx.memory;
  QueueBurstScenePoint(ctx, origin + kOriginPosition, K(ctx, image::kBurstScenePointValue));
  rex::StackRecord<Vec4> position(ctx);
  Vec4* p = m.View<Vec4>(position.address());
  for (uint32_t i = 0; i < 3; ++i) p->v[i] = m.Read<float>(origin + kOriginPosition + 4 * i);
  p->v[3] = K(ctx, image::kConstOne);
  rex::Call<void>(ctx, image::Read(image::kAddBurstLightEntry), GameWord(ctx, offsetof(core::Game, sceneState)),
                  position.address(), origin + kOriginBurstColour, K(ctx, image::kBurstLightDuration));
  m.View<core::Game>(image::Read(image::kGame))->burstLit = 1;
}

// The heads-up flash at the burst's projected point.
void HudFlash(rex::PPCContext& ctx, uint32_t origin) {
  const rex::Memory& m = *ctx.memory;
  const auto& hud = m.View<core::Game>(image::Read(image::kGame))->hudTransform;
  const float p[4] = {m.Read<float>(origin + kOriginPosition), m.Read<float>(origin + kOriginPosition + 4),
                      m.Read<float>(origin + kOriginPosition + 8), 1.0f};
  float r[4];
  for (int col = 0; col < 4; ++col) {
    // The position is a row vector, so each result lane sums down a matrix column, and the 1.0 in
    // p[3] adds row 3 in full.
    float sum = p[0] * float(hud.m[0][col]);
    for (int row = 1; row < 4; ++row) sum = sum + p[row] * float(hud.m[row][col]);
    r[col] = sum;
  }
  const float w = r[3];
  for (float& v : r) v = v / w;
  // The loop has divided r[3] by w as well, so it is 1 for any finite nonzero w and k is just the
  // constant. With x = 6 and w = 3, r[0] is already 2 and is not divided again.
  const float k = K(ctx, image::kConstOne) / r[3];
  rex::Call<void>(ctx, image::Read(image::kFlashListAddEntry), GameWord(ctx, offsetof(core::Game, flashList)),
                  r[0] * k, r[1] * k, K(ctx, image::kBurstTrailRadius));
}

}  // namespace

// Both tests are strict, so a quality equal to a threshold falls to the tier below. Threshold A
// must be the larger, or the middle tier could never be reached.
void PickBurstTier(rex::PPCContext& ctx, uint32_t game, uint32_t player, float quality) {
  const image::Float* tier = &image::kBurstTierLow;
  if (quality > K(ctx, image::kSectionThresholdA)) {
    tier = &image::kBurstTierHigh;
  } else if (quality > K(ctx, image::kSectionThresholdB)) {
    tier = &image::kBurstTierMid;
  }
  ctx.memory->Write<float>(game + core::kGamePlayerBurstTier + 4 * player, K(ctx, *tier));
}

void MarkBurstColour(rex::PPCContext& ctx, int32_t index) {
  // Even indices 0 to 6 map to slots 0 to 3, so index 4 writes slot 2 at byte offset 8. The
  // negative test matters because -2 is even too and would turn into a huge offset.
  if (index < 0 || index > 6 || index % 2 != 0) return;
  ctx.memory->Write<int32_t>(image::Read(image::kCountdownSlots) + 4 * uint32_t(index / 2), 5);
}

void QueueBurstScenePoint(rex::PPCContext& ctx, uint32_t position, float value) {
  const rex::Memory& m = *ctx.memory;
  rex::StackRecord<Vec4> copy(ctx);
  for (uint32_t i = 0; i < 3; ++i) m.Write<float>(copy.address() + 4 * i, m.Read<float>(position + 4 * i));
  const auto* setup = m.View<core::GameSetup>(image::Read(image::kGameSetup));
  const uint32_t last = setup->twoPlayerVariant == -1 ? 40u : 20u;
  rex::Call<void>(ctx, image::Read(image::kSceneQueueRocketPointEntry),
                  GameWord(ctx, offsetof(core::Game, sceneState)), 1u, copy.address(), value, last);
}

void SpawnBurst(rex::PPCContext& ctx, uint32_t origin, int32_t kind, int32_t colour, uint32_t, uint32_t, uint32_t,
                uint32_t model, uint32_t player, float scale, float quality, uint32_t light_flag,
                uint32_t tier_flag) {
  rex::Memory& m = *ctx.memory;
  player &= 0xFF;
  const uint32_t game = image::Read(image::kGame);
  // Comes before the origin check, so a burst abandoned for lack of an origin still records its
  // player's tier.
  if ((tier_flag & 0xFF) != 0 && kind != kRearmKind && kind != kStateKind) PickBurstTier(ctx, game, player, quality);
  // Returns before MarkBurstColour, so re-arming leaves the countdown slots untouched.
  if (kind == kRearmKind) {
    if (origin != 0) Rearm(ctx, origin);
    return;
  }
  MarkBurstColour(ctx, colour);
  // Every further step reads or writes the origin record: without one the
  // burst is abandoned.
  if (origin == 0) return;
  if (kind == kStateKind) {
    // Setting the state to 1 makes a repeat of this kind do nothing, so the life is not restarted.
    if (m.Read<uint8_t>(origin) == 0) {
      m.Write<float>(origin + kOriginLife, K(ctx, image::kBurstStateLife));
      m.Write<uint8_t>(origin, 1);
      m.Write<uint32_t>(origin + 116, 0);
    }
    return;
  }
  Flash(ctx, origin);

  const uint32_t option = CallEntry<&core::PlayerOptionByIndex>(ctx, image::kPlayerOptionByIndexEntry, player);
  rex::StackRecord<FireworkSection> buffer(ctx), section(ctx);
  SelectFireworkSettings(ctx, buffer.address(), uint32_t(kind), 0, option & 0xFF, quality);
  console::CrtMemcpy(ctx, section.address(), buffer.address(), kFireworkSectionSize);
  FireworkSection* s = m.View<FireworkSection>(section.address());
  const bool twin = s->optionFlag != 0;
  // The shift rounds down: 25 sparks become 12 for each twin, 24 in all.
  if (twin) s->sparkCount = int32_t(uint32_t(int32_t(s->sparkCount)) >> 1);
  s->floatParam3 = float(s->floatParam3) * scale;
  const float u = float(core::DrawRandom(m));
  s = m.View<FireworkSection>(section.address());
  s->floatParam2 = float(s->floatParam2) *
                   std::fma(u, K(ctx, image::kBurstVariationScale), K(ctx, image::kBurstVariationBase));
  if (quality > K(ctx, image::kBurstQualityBoost)) s->floatParam2 = float(s->floatParam2) * K(ctx, image::kBurstLevelD);
  const float f = TwoPlayerBurstFactor(ctx);
  const float count = float(int32_t(s->sparkCount));
  // The model kind divides by the factor where the others multiply: with 40 sparks and a factor of
  // 0.5 it gets 80, the others 20. The result saturates at 64 bits and then keeps its low 32.
  s->sparkCount = int32_t(uint32_t(rex::SaturateToInt64(kind == kModelKind ? count / f : count * f)));

  // Guards the table index. A kind outside the range still has its flash, light and heads-up
  // flash, but no emitters.
  if (kind >= kFirstBuiltKind && kind <= kModelKind) {
    RunBuilder(ctx, kind, origin, uint32_t(colour), section.address(), twin, model);
  }
  if ((light_flag & 0xFF) != 0) Light(ctx, origin);
  if (CallEntry<&core::PlayerOptionByIndex>(ctx, image::kPlayerOptionByIndexEntry, player) != 0) {
    HudFlash(ctx, origin);
  }
}

// Binds console addresses to these functions; the two scene entries are those QueueBurstScenePoint
// and Light call by address.
void RegisterBurstDispatch(rex::FunctionTable& table) {
  RegisterEntry<&SpawnBurst>(table, image::kSpawnBurst);
  RegisterEntry<&scene::SceneQueueRocketPoint>(table, image::kSceneQueueRocketPointEntry);
  RegisterEntry<&scene::AddBurstLight>(table, image::kAddBurstLightEntry);
  RegisterBurstBuilders(table);
}

}  // namespace zt::guest::fireworks
