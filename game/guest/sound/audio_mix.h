#pragma once
// The audio mix of game start: two six-channel mix objects at 48 kHz with
// identity routes into the master, into which the cue voices are routed.
// Effect slot 1 (the echo) is switched on before the first, slot 2 (the
// output analyser) before the second, and each carries the chain of the
// slots switched on at that moment.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::sound {

// `stream`: the game's music stream, whose effect slots the chains list. A
// refused creation is fatal.
void InitAudioMix(rex::PPCContext& ctx, uint32_t stream);

}  // namespace zt::guest::sound
