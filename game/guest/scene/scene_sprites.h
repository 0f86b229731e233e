#pragma once
// The scene's sprites from the queued requests: puffs around a rocket's
// point (kind 0) and sprays thrown out from a burst (kind 1), each with a
// random lifetime, angle, spin and end size from the game's random word.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::scene {

// Turns every queued request into sprites and empties the queue (its
// storage is kept). Other kinds are dropped.
void SpawnSceneSprites(rex::PPCContext& ctx, uint32_t scene);
// Appends one spray sprite (A) or puff (B) at position.xyz with
// velocity.xyz (console addresses of four floats). At the sprite limit
// nothing is appended and the random word does not move.
void EmitSceneSpriteA(rex::PPCContext& ctx, uint32_t scene, uint32_t position, uint32_t velocity);
void EmitSceneSpriteB(rex::PPCContext& ctx, uint32_t scene, uint32_t position, uint32_t velocity);

}  // namespace zt::guest::scene
