/*
 * Turns four countdowns in guest memory into colours for the renderer. StepTintCountdowns clears
 * the stored effect number to -1, steps the slots, picks one effect by fixed priority, stores its
 * number and hands it to ApplyTintEffect, which builds the colour from one table entry or a blend
 * of two.
 */
#include "game/guest/fireworks/tint_effects.h"

#include <array>
#include <cmath>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::fireworks {
namespace {

uint32_t Slot(uint32_t s) { return image::Read(image::kCountdownSlots) + 4 * s; }

std::array<float, 3> Entry(const rex::Memory& m, uint32_t entry) {
  // Entries lie 16 bytes apart and three floats of each are read. Callers pass even entry numbers,
  // so effect 3 reads entry 6, at byte 96.
  const uint32_t at = image::Read(image::kBurstColourTable) + 16 * entry;
  return {m.Read<float>(at), m.Read<float>(at + 4), m.Read<float>(at + 8)};
}

// The two slots (lower, higher) that effects 4..7 mix.
constexpr uint32_t kMixed[4][2] = {{0, 1}, {1, 3}, {0, 2}, {2, 3}};

}  // namespace

void ApplyTintEffect(rex::PPCContext& ctx, uint32_t effect) {
  if (effect >= kTintEffectCount) return;
  const rex::Memory& m = *ctx.memory;
  const float spread = image::Read(m, image::kBurstLifeSpread);
  std::array<float, 3> c;
  if (effect < 4) {
    c = Entry(m, 2 * effect);
  } else {
    const auto a = Entry(m, 2 * kMixed[effect - 4][0]);
    const auto b = Entry(m, 2 * kMixed[effect - 4][1]);
    for (int i = 0; i < 3; ++i) {
      // Goes from a towards b by the fraction spread: 0.2 and 0.6 with a spread of 0.5 give 0.4.
      const float diff = b[i] - a[i];
      const float scaled = diff * spread;
      c[i] = a[i] + scaled;
    }
  }
  const float share = image::Read(m, image::kBurstVelocityShare);
  rex::Call<void>(ctx, image::Read(image::kSetRenderColourPairEntry), std::fma(c[0], spread, share),
                  std::fma(c[1], spread, share), std::fma(c[2], spread, share),
                  image::Read(m, image::kConstOne));
}

void StepTintCountdowns(rex::PPCContext& ctx) {
  rex::Memory& m = *ctx.memory;
  const uint32_t current = image::Read(image::kTintEffectCurrent);
  m.Write<int32_t>(current, -1);
  int32_t v[4];
  for (uint32_t s = 0; s < 4; ++s) {
    v[s] = m.Read<int32_t>(Slot(s));
    // A slot that the last step left at 0, fired or spent, drops to -1 here and is idle again.
    if (v[s] != kTintIdle) m.Write<int32_t>(Slot(s), --v[s]);
  }
  // A ran-out slot 0 or 3 mixes with a running slot 1 or 2, which is then
  // spent without firing on its own.
  auto mix = [&](uint32_t with, uint32_t effect) {
    m.Write<int32_t>(Slot(with), 0);
    return effect;
  };
  uint32_t effect;
  if (v[0] == 0) {
    // Slots at 0, 5, -1, 3 after the step give effect 4: slot 1 still runs, so it is mixed in and
    // written back as 0.
    effect = v[1] != kTintIdle ? mix(1, 4) : v[2] != kTintIdle ? mix(2, 6) : 0;
  } else if (v[3] == 0) {
    effect = v[1] != kTintIdle ? mix(1, 5) : v[2] != kTintIdle ? mix(2, 7) : 3;
  } else if (v[1] == 0) {
    effect = 1;
  } else if (v[2] == 0) {
    effect = 2;
  } else {
    return;
  }
  m.Write<int32_t>(current, int32_t(effect));
  ApplyTintEffect(ctx, effect);
}

// The renderer's tint transition (SetRenderColourPair) is the renderer's
// entry; nothing of its own to register.
void RegisterTintEffects(rex::FunctionTable&) {}

}  // namespace zt::guest::fireworks
