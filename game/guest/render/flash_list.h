#pragma once
// The burst flash list: at most `capacity` short-lived flashes at the
// bursts' clip-space positions, added per burst, aged by the play update
// and drawn as one quad list into the flash layer.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

struct Flash {
  rex::be<float> x;     // clip space
  rex::be<float> y;
  rex::be<float> life;  // one when added, removed once below zero
  rex::be<float> rate;  // life lost per second
};
static_assert(sizeof(Flash) == 16);

struct FlashList {
  rex::be<uint32_t> flashes;   // +0: `capacity` records
  rex::be<uint32_t> count;     // +4: live flashes, packed from the start
  rex::be<uint32_t> capacity;  // +8
  rex::be<float> clock;        // +12: the time of the last update or reset
};
static_assert(sizeof(FlashList) == 16);

inline constexpr uint32_t kFlashVertexStride = 20;  // x, y, u, v, life
inline constexpr uint32_t kFlashShaderSet = 23;

void FlashListInit(rex::PPCContext& ctx, uint32_t list, uint32_t capacity);
void FlashListReset(rex::PPCContext& ctx, uint32_t list, float time);
// When the list is full the flash with the least remaining time (life /
// rate) is replaced, the first of equals.
void FlashListAdd(rex::PPCContext& ctx, uint32_t list, float x, float y, float duration);
// Ages every flash by the time since the last call (never backwards) and
// drops the ones whose life fell below zero.
void FlashListUpdate(rex::PPCContext& ctx, uint32_t list, float time);
// Draws every flash as a quad growing with its age; binds nothing when the
// list is empty.
void DrawFlashList(rex::PPCContext& ctx, uint32_t list);

}  // namespace zt::guest::render
