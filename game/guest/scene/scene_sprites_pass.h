#pragma once
// The render chain's pass over the scene sprites.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::scene {

// One corner of a sprite's quad (28 bytes, four per sprite).
struct SceneSpriteVertex {
  rex::be<float> x, y, z;          // +0: world position
  rex::be<uint32_t> fadeColour;    // +12: the colour for the sprite's life, packed
  rex::be<uint32_t> lightColour;   // +16: the sprite's light word, as the update left it
  rex::be<float> u, v;             // +20
};
static_assert(sizeof(SceneSpriteVertex) == 28);
static_assert(offsetof(SceneSpriteVertex, u) == 20);

// Draws the scene's sprites (nothing, and no state touched, without any).
void DrawSceneSpritesPass(rex::PPCContext& ctx, uint32_t scene);

// Puts the scene sprites' entries into the table.
void RegisterSceneSpriteFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::scene
