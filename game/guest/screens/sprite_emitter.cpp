/*
 * Reads an emitter's description from a script table and starts pool sprites from it at a steady
 * rate. ConfigureSpriteEmitter fills the element's ranges, SubtractFromSparkleAccumulator takes
 * the frame step off its timer, and the two draw functions hand the element to EmitDue, which
 * starts the sprites owed, up to one pool's worth a draw. Below zero the timer is a debt, and what
 * is left of an interval carries into later frames. EmitUiSprite sets a sprite's values as it
 * starts, so changing the element affects sprites started afterwards.
 */
#include <cmath>
#include <cstring>
#include <tuple>

#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_menus.h"
#include "game/guest/screens/sprite_elements.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/table_quads.h"
#include "game/guest/ui/ui_sprites.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::ui {
namespace {

SpriteEmitterElement* View(rex::PPCContext& ctx, uint32_t element) {
  return ctx.memory->View<SpriteEmitterElement>(element);
}

// rand() scaled to 0..1.
float Random(rex::PPCContext& ctx, float scale) { return float(console::CrtRand(ctx)) * scale; }

// base + r x spread, one fused step.
float Spread(rex::PPCContext& ctx, float scale, float base, float spread) {
  // The range starts at the base and is not centred on it: base 2 and spread 3 give 2 to 5, and a
  // negative spread reaches below the base.
  return std::fma(Random(ctx, scale), spread, base);
}

void Copy(Vector3& to, const Vector3& from) { to = from; }

// The description's keys, out of the image before Lua is entered.
struct EmitterKeys {
  TableKey velocity_x, velocity_y, acceleration_x, acceleration_y, extent_x, extent_y;
  TableKey timer, interval, life, life_spread;
  TableKey rotation, rotation_spread, spin, spin_spread;
  // Row i is paired by index with vectors[i] in ConfigureSpriteEmitter, so the two orders must
  // change together.
  TableKey full[4][3];  // rotation, rotation spread, spin, spin spread; x, y, z
  TableKey size, size_spread, growth, growth_spread;
};

EmitterKeys LoadKeys(const rex::Memory& m) {
  EmitterKeys k{};
  k.velocity_x = KeyOf(m, image::kEmitterKeyVelocityX);
  k.velocity_y = KeyOf(m, image::kEmitterKeyVelocityY);
  k.acceleration_x = KeyOf(m, image::kEmitterKeyAccelerationX);
  k.acceleration_y = KeyOf(m, image::kEmitterKeyAccelerationY);
  k.extent_x = KeyOf(m, image::kEmitterKeyExtentX);
  k.extent_y = KeyOf(m, image::kEmitterKeyExtentY);
  k.timer = KeyOf(m, image::kSpritesTimerKey);
  k.interval = KeyOf(m, image::kEmitterKeyInterval);
  k.life = KeyOf(m, image::kEmitterKeyLife);
  k.life_spread = KeyOf(m, image::kEmitterKeyLifeSpread);
  k.rotation = KeyOf(m, image::kEmitterKeyRotation);
  k.rotation_spread = KeyOf(m, image::kEmitterKeyRotationSpread);
  k.spin = KeyOf(m, image::kEmitterKeySpin);
  k.spin_spread = KeyOf(m, image::kEmitterKeySpinSpread);
  const image::String* full[4][3] = {
      {&image::kEmitterKeyRotationX, &image::kEmitterKeyRotationY, &image::kEmitterKeyRotationZ},
      {&image::kEmitterKeyRotationSpreadX, &image::kEmitterKeyRotationSpreadY, &image::kEmitterKeyRotationSpreadZ},
      {&image::kEmitterKeySpinX, &image::kEmitterKeySpinY, &image::kEmitterKeySpinZ},
      {&image::kEmitterKeySpinSpreadX, &image::kEmitterKeySpinSpreadY, &image::kEmitterKeySpinSpreadZ},
  };
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) k.full[i][j] = KeyOf(m, *full[i][j]);
  }
  k.size = KeyOf(m, image::kEmitterKeySize);
  k.size_spread = KeyOf(m, image::kEmitterKeySizeSpread);
  k.growth = KeyOf(m, image::kEmitterKeyGrowth);
  k.growth_spread = KeyOf(m, image::kEmitterKeyGrowthSpread);
  return k;
}

// Type 8's colour: opaque, a random red, green 51, blue 244.
void RandomStartColour(rex::PPCContext& ctx, uint32_t sprite) {
  const rex::Memory& m = *ctx.memory;
  const float r = Random(ctx, image::Read(m, image::kSpritesRandScale));
  const float level = r * image::Read(m, image::kSpritesRedSpread) * image::Read(m, image::kSpritesColourScale);
  // One red is drawn for the sprite, so its four corners match. LowByteOf keeps the low byte and
  // does not clamp at 255: a sum of 260 would give 4.
  const uint8_t red = LowByteOf(level + image::Read(m, image::kEmitterRedBase));
  UiSprite* s = m.View<UiSprite>(sprite);
  for (auto& colour : s->startColours) {
    colour[0] = 255;
    colour[1] = red;
    colour[2] = 51;
    colour[3] = 244;
  }
}

// The sprites due this frame: while the timer is below zero and the
// interval above it, one sprite and one interval more. A full pool drops
// the sprite but the timer still moves on. A frame emits at most the pool's
// worth: the sprites due past that would find it full. Their intervals are
// added at once, since a timer far below zero (a script's start time of
// -1e8, or -inf) would take billions of steps, or never rise at all.
void EmitDue(rex::PPCContext& ctx, uint32_t element, bool steady_colour) {
  const float zero = image::Read(*ctx.memory, image::kSpritesZero);
  SpriteEmitterElement* e = View(ctx, element);
  uint32_t emitted = 0;
  // Timer -0.25 and interval 0.1 start sprites at -0.25, -0.15 and -0.05, and leave about 0.05 for
  // later frames. An interval of zero or less starts none, which also keeps the loop from running
  // on without raising the timer.
  while (float(e->timer) < zero && float(e->interval) > zero) {
    if (emitted == kUiSpriteCount) {
      const double interval = float(e->interval);
      const double timer = float(e->timer);
      // Jumps by whole intervals: timer -10 and interval 4 need ceil(2.5) = 3 steps and end at 2,
      // while -8 needs 2 and ends at 0, which is no longer due.
      const double after = timer + std::ceil((double(zero) - timer) / interval) * interval;
      // Past the last due sprite, as the steps would end; from -inf, at zero.
      e->timer = std::isfinite(after) && after >= double(zero) ? float(after) : zero;
      break;
    }
    const uint32_t sprite = CallEntry<&EmitUiSprite>(ctx, image::kEmitUiSpriteEntry, element);
    ++emitted;
    if (sprite != 0 && steady_colour) {
      // Must follow EmitUiSprite, which has already written totalLife and the start colours. A
      // zero totalLife holds the start colour without a fade, while the drawn life is left as it
      // is.
      ctx.memory->View<UiSprite>(sprite)->totalLife = zero;
      RandomStartColour(ctx, sprite);
    }
    e = View(ctx, element);
    e->timer = float(e->timer) + float(e->interval);
  }
}

}  // namespace

void SetCornerAlpha(rex::PPCContext& ctx, uint32_t block, float value) {
  const uint8_t alpha = LowByteOf(value);
  for (uint32_t k = 0; k < 4; ++k) ctx.memory->Write<uint8_t>(block + 4 * k, alpha);
}

uint32_t EmitUiSprite(rex::PPCContext& ctx, uint32_t element) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t sprite = AllocUiSprite(ctx, image::Read(image::kUiSpritePoolGlobal));
  // Leaves before the first random draw, so a full pool does not advance the rand sequence here. A
  // started sprite takes eleven draws in this function, and RandomStartColour adds one for type 8.
  if (sprite == 0) return 0;
  const float scale = image::Read(m, image::kSpritesRandScale);
  const SpriteEmitterElement* e = View(ctx, element);
  UiSprite* s = m.View<UiSprite>(sprite);

  // Declarators are evaluated from left to right, so y gets the first draw and x the second; two
  // calls inside one argument list would have no fixed order.
  const float r1 = Random(ctx, scale), r2 = Random(ctx, scale);
  s->position.y = std::fma(r1, float(e->base.size.y), float(e->base.position.y));
  s->position.z = e->base.position.z;
  s->position.x = std::fma(r2, float(e->base.size.x), float(e->base.position.x));
  Copy(s->velocity, e->velocity);
  Copy(s->acceleration, e->acceleration);
  Copy(s->extent, e->extent);
  const float life = Spread(ctx, scale, e->life, e->lifeSpread);
  s->life = life;
  s->totalLife = life;

  std::memcpy(s->startColours, e->base.colours, sizeof(s->startColours));
  // Start and end share the element's colours, and the end's alpha is then set to zero, so the
  // sprite changes in opacity and not in hue. The copy must come before the alpha call, or it
  // would overwrite the zero.
  std::memcpy(s->endColours, e->base.colours, sizeof(s->endColours));
  CallEntry<&SetCornerAlpha>(ctx, image::kSetCornerAlphaEntry, sprite + uint32_t(offsetof(UiSprite, endColours)),
                             image::Read(m, image::kSpritesZero));

  // Rotation, then spin: z, y, x, each from a fresh draw.
  for (auto [value, base, spread] :
       {std::tuple{&s->rotation, &e->rotation, &e->rotationSpread}, std::tuple{&s->spin, &e->spin, &e->spinSpread}}) {
    value->z = Spread(ctx, scale, base->z, spread->z);
    value->y = Spread(ctx, scale, base->y, spread->y);
    value->x = Spread(ctx, scale, base->x, spread->x);
  }
  s->scale = Spread(ctx, scale, e->size, e->sizeSpread);
  s->growth = Spread(ctx, scale, e->growth, e->growthSpread);

  constexpr uint8_t kShaderBits = kQuadShaderMask << kQuadShaderShift;
  s->style.control = uint8_t((s->style.control & ~kShaderBits) | (e->base.textureFlags & kShaderBits));
  // A used set gives a layer's worth of bytes from its front, so both records must begin with the
  // same layout. An unused set just clears `on` and leaves the layer's other bytes.
  for (uint32_t i = 0; i < 2; ++i) {
    if (e->base.uvSets[i].used == 0) {
      s->layers[i].on = 0;
    } else {
      std::memcpy(&s->layers[i], &e->base.uvSets[i], sizeof(UiSpriteLayer));
    }
  }
  return sprite;
}

// Lua errors can cross this frame (the table glue runs in the creating
// script): it holds only trivially destructible values.
void ConfigureSpriteEmitter(rex::PPCContext& ctx, uint32_t element, uint32_t state) {
  const rex::Memory& m = *ctx.memory;
  const EmitterKeys k = LoadKeys(m);
  const float zero = image::Read(m, image::kSpritesZero);
  auto field = [element](const auto& member_offset) { return element + uint32_t(member_offset); };
  auto read = [&](const TableKey& key, uint32_t at) { script::GetTableFloatField(ctx, state, key.text, at); };
  SpriteEmitterElement* e = View(ctx, element);

  read(k.velocity_x, field(offsetof(SpriteEmitterElement, velocity) + 0));
  read(k.velocity_y, field(offsetof(SpriteEmitterElement, velocity) + 4));
  e->velocity.z = zero;
  read(k.acceleration_x, field(offsetof(SpriteEmitterElement, acceleration) + 0));
  read(k.acceleration_y, field(offsetof(SpriteEmitterElement, acceleration) + 4));
  e->acceleration.z = zero;
  read(k.extent_x, field(offsetof(SpriteEmitterElement, extent) + 0));
  read(k.extent_y, field(offsetof(SpriteEmitterElement, extent) + 4));
  e->extent.z = zero;

  // A positive start delays the first sprite and a negative one makes several due at once: -1 with
  // interval 0.25 starts four at the first draw, if no step has been taken off before it.
  read(k.timer, field(offsetof(SpriteEmitterElement, timer)));
  read(k.interval, field(offsetof(SpriteEmitterElement, interval)));
  read(k.life, field(offsetof(SpriteEmitterElement, life)));
  read(k.life_spread, field(offsetof(SpriteEmitterElement, lifeSpread)));

  // The four vectors: rotation, its spread, spin, its spread.
  const uint32_t vectors[4] = {
      field(offsetof(SpriteEmitterElement, rotation)), field(offsetof(SpriteEmitterElement, rotationSpread)),
      field(offsetof(SpriteEmitterElement, spin)), field(offsetof(SpriteEmitterElement, spinSpread))};
  // The type of the rotation value alone picks the form of all four vectors. A table that gives
  // rotation as a number must give its spread, spin and spin spread as numbers too, since the
  // per-axis keys are then not read.
  if (script::PushTableField(ctx, state, k.rotation.text) == LUA_TNUMBER) {
    // The flat form: about z only.
    const TableKey* flat[4] = {&k.rotation, &k.rotation_spread, &k.spin, &k.spin_spread};
    for (int i = 0; i < 4; ++i) {
      m.Write<float>(vectors[i] + 0, zero);
      m.Write<float>(vectors[i] + 4, zero);
      read(*flat[i], vectors[i] + 8);
    }
  } else {
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 3; ++j) read(k.full[i][j], vectors[i] + 4 * uint32_t(j));
    }
  }

  read(k.size, field(offsetof(SpriteEmitterElement, size)));
  read(k.size_spread, field(offsetof(SpriteEmitterElement, sizeSpread)));
  read(k.growth, field(offsetof(SpriteEmitterElement, growth)));
  read(k.growth_spread, field(offsetof(SpriteEmitterElement, growthSpread)));

  const float angle = image::Read(m, image::kSpritesAngleFactor);
  // Scales all twelve floats in one pass, relying on the four vectors lying together from +708 up
  // to +756, where size begins unscaled. A field put between them would be scaled too. Must run
  // once, after the vectors are read.
  for (uint32_t at = vectors[0]; at < vectors[3] + 12; at += 4) m.Write<float>(at, m.Read<float>(at) * angle);
}

void SubtractFromSparkleAccumulator(rex::PPCContext& ctx, uint32_t element, float step) {
  SpriteEmitterElement* e = View(ctx, element);
  e->timer = float(e->timer) - step;
}

// The flag gives type 8's sprites their random, unfading colour; the other draw leaves them with
// the element's colours, fading out.
void EmitDueUiSprites(rex::PPCContext& ctx, uint32_t element) { EmitDue(ctx, element, true); }

void EmitElementSparkles(rex::PPCContext& ctx, uint32_t element) { EmitDue(ctx, element, false); }

void RegisterSpriteEmitterFunctions(rex::FunctionTable& table) {
  RegisterEntry<&EmitUiSprite>(table, image::kEmitUiSpriteEntry);
  RegisterEntry<&SetCornerAlpha>(table, image::kSetCornerAlphaEntry);
  RegisterEntry<&ConfigureSpriteEmitter>(table, image::kConfigureSpriteEmitterEntry);
  RegisterEntry<&SubtractFromSparkleAccumulator>(table, image::kSubtractFromSparkleAccumulatorEntry);
  RegisterEntry<&EmitDueUiSprites>(table, image::kEmitDueUiSpritesEntry);
  RegisterEntry<&EmitElementSparkles>(table, image::kEmitElementSparklesEntry);
}

}  // namespace zt::guest::ui
