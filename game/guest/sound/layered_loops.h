#pragma once
// The layered loops of the menus: ten looping sounds (banks 66 to 75)
// played together through cues routed to mix B, the selected one at full
// level, its two neighbours softer, the rest silent; moving the selection
// cross-fades them by a share kept per frame. Mode 1 also switches to a
// random other loop every LoopSwitchInterval seconds; mode 2 moves only
// when a script selects; any other mode leaves levels and volumes alone.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::sound {

using rex::be;

inline constexpr uint32_t kLoopCount = 10;
inline constexpr uint32_t kFirstLoopBank = 66;
inline constexpr int32_t kLoopModeAutomatic = 1;
inline constexpr int32_t kLoopModeScripted = 2;
// An automatic switch draws at most this many times for a loop other than
// the old one, then takes the next loop.
inline constexpr uint32_t kLoopPickDraws = 16;

struct LayeredLoops {
  be<float> lastClock;         // +0: GamePlayClock at the previous update
  be<float> timer;             // +4: seconds since the last automatic switch
  be<int32_t> mode;            // +8
  be<uint32_t> cues[10];       // +12: 0 until first started
  be<float> levels[10];        // +52
  be<float> targets[10];       // +92
  be<int32_t> selected;        // +132: 0..9
};
static_assert(sizeof(LayeredLoops) == 136);
static_assert(offsetof(LayeredLoops, cues) == 12);
static_assert(offsetof(LayeredLoops, levels) == 52);
static_assert(offsetof(LayeredLoops, targets) == 92);
static_assert(offsetof(LayeredLoops, selected) == 132);

void LayeredLoopsInit(rex::PPCContext& ctx, uint32_t loops);
// `mode`: the binding's 16-bit number. Stores it, makes every loop play
// and sets every loop's volume from its current level.
void LayeredLoopsStart(rex::PPCContext& ctx, uint32_t loops, uint32_t mode);
// Releases every loop's voice; the rest stays.
void LayeredLoopsStop(rex::PPCContext& ctx, uint32_t loops);
// Selects loop n mod 10 (n unsigned).
void LayeredLoopsSelect(rex::PPCContext& ctx, uint32_t loops, uint32_t n);
void LayeredLoopsUpdate(rex::PPCContext& ctx, uint32_t loops);

void RegisterLayeredLoopFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::sound
