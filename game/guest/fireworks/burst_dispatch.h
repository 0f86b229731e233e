#pragma once
// The one entry through which the game sets off a firework burst: the
// section of the kind and quality adapted to this burst and handed to the
// kind's builder, with the screen flash, the light, the scene point and the
// heads-up flash around it; and the small helpers it shares with the
// rocket code.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::fireworks {

// The screen flash of the last burst.
struct BurstFlash {
  rex::be<float> intensity;    // +0
  uint8_t pad4[4];
  rex::be<float> position[3];  // +8
  uint8_t pad20[4];
  rex::be<float> colour[3];    // +24: the burst colour plus ConstOne
  rex::be<float> last;         // +36: ConstZero
};
static_assert(sizeof(BurstFlash) == 40);
static_assert(offsetof(BurstFlash, colour) == 24);

// Origin record fields a burst reads or writes (a FlyingRocket, or the
// visualizer's record laid out like one).
inline constexpr uint32_t kOriginLife = 64;
inline constexpr uint32_t kOriginPosition = 68;
inline constexpr uint32_t kOriginMotion = 80;
inline constexpr uint32_t kOriginBurstColour = 44;
inline constexpr uint32_t kOriginArrow = 120;
inline constexpr uint32_t kArrowLive = 8;

enum BurstKind : int32_t { kFirstBuiltKind = 2, kModelKind = 18, kRearmKind = 19, kStateKind = 20 };

// (origin, kind, colour, three words not read, model, player, scale,
// quality, light flag, tier flag); the last two come in the caller's
// parameter area.
void SpawnBurst(rex::PPCContext& ctx, uint32_t origin, int32_t kind, int32_t colour, uint32_t, uint32_t, uint32_t,
                uint32_t model, uint32_t player, float scale, float quality, uint32_t light_flag,
                uint32_t tier_flag);
void PickBurstTier(rex::PPCContext& ctx, uint32_t game, uint32_t player, float quality);
// Colour index 0, 2, 4 or 6 starts tint countdown index / 2 at 5.
void MarkBurstColour(rex::PPCContext& ctx, int32_t index);
void QueueBurstScenePoint(rex::PPCContext& ctx, uint32_t position, float value);

void RegisterBurstDispatch(rex::FunctionTable& table);

}  // namespace zt::guest::fireworks
