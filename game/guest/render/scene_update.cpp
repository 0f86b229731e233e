/*
 * Eases the option effect levels, swaps two scene textures on a fixed beat and feeds a trail of
 * colours into a ring of three textures. UpdateSceneData runs the last two steps only while
 * pauseState is 0, so a pause freezes the swap counter and the colour blend but not the effect
 * levels. The blend lives in console memory as a start colour, a target colour and a time;
 * SetRenderColourPair replaces all three, and the next UpdateColourHistoryTexture call carries on
 * from them.
 */
#include "game/guest/render/scene_update.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "console/crt/runtime_library.h"
#include "console/gfx/gfx.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::render {
namespace {

// Gives the address of a global in console memory, not its value: callers still read or write
// through that address.
uint32_t Global(const image::Address& a) { return image::Read(a); }

struct Colour {
  float c[4];
};

Colour ReadColour(const rex::Memory& m, uint32_t at) {
  Colour out;
  for (int j = 0; j < 4; ++j) out.c[j] = m.Read<float>(at + 4 * j);
  return out;
}
void WriteColour(const rex::Memory& m, uint32_t at, const Colour& c) {
  for (int j = 0; j < 4; ++j) m.Write<float>(at + 4 * j, c.c[j]);
}

// The history as host floats: 128 entries of four, console order kept in
// memory.
void ShiftAndDecay(rex::Memory& m, float decay) {
  const uint32_t history = Global(image::kColourHistoryGlobal);
  uint8_t* bytes = m.Translate(history, kColourHistoryEntries * 16);
  // The two ranges overlap, so this has to be memmove. Entry 0 keeps the last colour until the
  // caller overwrites it, and a new blend takes its start colour from there.
  std::memmove(bytes + 16, bytes, 126 * 16);  // entries 0..125 to 1..126; 127 untouched
  auto* words = reinterpret_cast<rex::be<float>*>(bytes);
  // Covers entries 118 to 126. A colour moves one place per call and is scaled in each of these
  // nine places, so it fades progressively toward the end of the trail.
  for (uint32_t i = 118 * 4; i < 127 * 4; ++i) words[i] = words[i] * decay;
}

}  // namespace

// The result is exactly 0 or 1, whatever nonzero value a slot holds, because UpdateSceneData
// compares it with 1.
uint32_t AnyPlayerOptionSet(rex::PPCContext& ctx) {
  const uint32_t setup = image::Read(image::kGameSetup);
  if (core::PlayerSlotOption(ctx, core::PlayerSlotAt(ctx, setup, 0)) != 0) return 1;
  return core::PlayerSlotOption(ctx, core::PlayerSlotAt(ctx, setup, 1)) != 0 ? 1 : 0;
}

void UpdateSceneData(rex::PPCContext& ctx) {
  rex::Memory& m = *ctx.memory;
  const uint32_t any = AnyPlayerOptionSet(ctx);
  const float one = image::Read(m, image::kMeshConstantA), zero = image::Read(m, image::kMeshConstantB);
  const uint32_t level_at = Global(image::kOptionEffectLevelGlobal);
  const float v = m.Read<float>(level_at);
  // The gap to the target: up to one when an option is set, down to zero otherwise.
  const float d = any == 1 ? one - v : -v;
  // Each call closes the same share of the remaining gap. With a rate of 0.1 and v at 0.5, a set
  // option gives 0.55 and a clear one 0.45.
  const float level = std::fma(d, image::Read(m, image::kOptionEaseRate), v);
  m.Write<float>(level_at, level);
  const auto* setup = m.View<core::GameSetup>(image::Read(image::kGameSetup));
  // The shared level stays at zero unless twoPlayerVariant is -1 or both players have the option
  // set; one player of two is not enough.
  float shared = zero;
  if (setup->twoPlayerVariant == -1) {
    shared = level;
  } else if (core::PlayerOptionByIndex(ctx, 0) != 0 && core::PlayerOptionByIndex(ctx, 1) != 0) {
    shared = level;
  }
  m.Write<float>(Global(image::kSharedOptionEffectLevelGlobal), shared);
  if (m.View<core::GameSetup>(image::Read(image::kGameSetup))->pauseState == 0) {
    TextureSwapTick(ctx);
    UpdateColourHistoryTexture(ctx);
  }
}

void TextureSwapTick(rex::PPCContext& ctx) {
  rex::Memory& m = *ctx.memory;
  const uint32_t counter_at = Global(image::kTextureSwapCounterGlobal);
  // Runs through 0 to 19: a stored 19 becomes 20 % 20 = 0, so the swap is due once in twenty
  // calls.
  const int32_t counter = (m.Read<int32_t>(counter_at) + 1) % int32_t(kTextureSwapPeriod);
  m.Write<int32_t>(counter_at, counter);
  if (counter != 0) return;
  const int32_t a = m.Read<int32_t>(Global(image::kTextureSwapSlotAGlobal));
  const int32_t b = m.Read<int32_t>(Global(image::kTextureSwapSlotBGlobal));
  const uint32_t table = m.Read<uint32_t>(Global(image::kSceneTexturesGlobal));
  // The counter has already restarted, so a swap skipped here is next tried twenty calls later.
  if (a == -1 || b == -1 || table == 0) return;
  const uint32_t ta = m.Read<uint32_t>(table + 4 * uint32_t(a)), tb = m.Read<uint32_t>(table + 4 * uint32_t(b));
  m.Write<uint32_t>(table + 4 * uint32_t(a), tb);
  m.Write<uint32_t>(table + 4 * uint32_t(b), ta);
}

void UpdateColourHistoryTexture(rex::PPCContext& ctx) {
  rex::Memory& m = *ctx.memory;
  const float one = image::Read(m, image::kMeshConstantA), zero = image::Read(m, image::kMeshConstantB);
  ShiftAndDecay(m, image::Read(m, image::kColourTailDecay));
  const uint32_t time_at = Global(image::kColourBlendTimeGlobal);
  float time = m.Read<float>(time_at) + image::Read(m, image::kColourBlendStep);
  m.Write<float>(time_at, time);
  const uint32_t history = Global(image::kColourHistoryGlobal);
  float t = time;
  // At exactly one the target itself is still shown. With a step of 0.3 the times run 0.3, 0.6,
  // 0.9, and 1.2 begins a new blend. Its start is the colour shown at 0.9, not the old target, so
  // there is no jump.
  if (time > one) {
    const int32_t i = console::CrtRand(ctx) % 4;
    WriteColour(m, Global(image::kColourStartGlobal), ReadColour(m, history));
    const float palette_scale = image::Read(m, image::kColourPaletteScale);
    const float target_scale = m.Read<float>(Global(image::kColourTargetScaleGlobal));
    Colour target;
    for (int j = 0; j < 4; ++j) target.c[j] = image::Read(m, image::kColourPalette[4 * i + j]) * palette_scale * target_scale;
    WriteColour(m, Global(image::kColourTargetGlobal), target);
    m.Write<float>(time_at, zero);
    t = zero;
  }
  const Colour start = ReadColour(m, Global(image::kColourStartGlobal));
  const Colour target = ReadColour(m, Global(image::kColourTargetGlobal));
  Colour now;
  for (int j = 0; j < 4; ++j) {
    const float diff = target.c[j] - start.c[j];
    const float step = diff * t;
    now.c[j] = start.c[j] + step;
  }
  WriteColour(m, history, now);

  const uint32_t index_at = Global(image::kColourTextureIndexGlobal);
  // Steps 0, 1, 2, 0, so a call never writes the texture that the previous call filled.
  const int32_t index = (m.Read<int32_t>(index_at) + 1) % 3;
  m.Write<int32_t>(index_at, index);
  const uint32_t texture = m.Read<uint32_t>(Global(image::kColourHistoryTexturesGlobal) + 4 * uint32_t(index));
  if (texture == 0) return;  // no texture was made: nothing to fill
  rex::StackRecord<rex::be<uint32_t>[3]> lock(ctx);
  console::GfxLockTextureRectB(ctx, texture, 0, lock.address(), 0, 0);
  const uint32_t data = (*lock.get())[1];
  if (data != 0) {
    const float scale = image::Read(m, image::kColourChannelScale);
    const uint8_t* in = m.Translate(history, kColourHistoryEntries * 16);
    uint8_t* out = m.Translate(data, kColourHistoryEntries * 8);
    // The saturating conversion clamped to 0..65535, in single precision:
    // NaN and everything at or below 0 give 0, 65535 and above give 65535.
    // Written on plain words so that the compiler can take the 512 values
    // four at a time.
    for (uint32_t k = 0; k < kColourHistoryEntries * 4; ++k) {
      uint32_t bits;
      std::memcpy(&bits, in + 4 * k, 4);
      const float v = std::bit_cast<float>(__builtin_bswap32(bits)) * scale;
      const float c = v > 0.0f ? (v < 65535.0f ? v : 65535.0f) : 0.0f;
      // The fraction is cut off and the value stored high byte first: 300.7 becomes 300, or
      // 0x012C, and lies in memory as 01 2C.
      const uint16_t texel = __builtin_bswap16(uint16_t(int32_t(c)));
      std::memcpy(out + 2 * k, &texel, 2);
    }
  }
  // Pairs with the lock above even when the lock gave no data address.
  console::GfxUnlockTextureRect(ctx, texture, 0);
}

void SetRenderColourPair(rex::PPCContext& ctx, float r, float g, float b, float a) {
  rex::Memory& m = *ctx.memory;
  // Starting from history entry 0 keeps the change smooth even in the middle of another blend.
  WriteColour(m, Global(image::kColourStartGlobal), ReadColour(m, Global(image::kColourHistoryGlobal)));
  WriteColour(m, Global(image::kColourTargetGlobal), Colour{{r, g, b, a}});
  m.Write<float>(Global(image::kColourBlendTimeGlobal), image::Read(m, image::kMeshConstantB));
}

}  // namespace zt::guest::render
