/*
 * Creates a scene's fading sprites and appends them to its sprite array. Requests arrive directly
 * through the two EmitSceneSprite functions, or as queued rocket points that SpawnSceneSprites
 * expands into many sprites before it empties the queue. Both paths end in Emit, which checks the
 * limit, draws random numbers and fills in one record. The random word is shared with the rest of
 * the game, so the number and order of draws here affect what its later users get.
 */
#include "game/guest/scene/scene_sprites.h"

#include <cmath>

#include "game/guest/core/globals.h"
#include "game/guest/fireworks/rocket_flight.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/math.h"
#include "game/guest/scene/scene_state.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::scene {
namespace {

// What tells a spray from a puff: five constants of the game's data.
struct SpriteKind {
  // A lifetime is a random draw times this scale plus lifetimeBase; only its reciprocal is stored
  // in the sprite.
  const image::Float& lifetimeScale;
  const image::Float& lifetimeBase;
  const image::Float& sizeStart;
  // The end size varies per sprite in the same way, from a draw of its own, while sizeStart is the
  // same for the whole kind.
  const image::Float& sizeEndScale;
  const image::Float& sizeEndBase;
};
constexpr SpriteKind kSpray{image::kSprayLifetimeScale, image::kSprayLifetimeBase, image::kSpraySizeStart,
                            image::kSpraySizeEndScale, image::kSpraySizeEndBase};
// The lifetime scale is the constant that Emit also uses for angles, so a change to that value in
// the game's data affects both.
constexpr SpriteKind kPuff{image::kRandomAngleScale, image::kPuffLifetimeBase, image::kSpriteRise,
                           image::kPuffSizeEndScale, image::kPuffSizeEndBase};

// The scene's random step: one draw of the game's shared random word.
uint32_t SceneRandomStep(const rex::Memory& m) { return core::DrawRandom(m); }

void Emit(rex::PPCContext& ctx, uint32_t scene, const float position[3], const float velocity[3],
          const SpriteKind& kind) {
  rex::Memory& m = *ctx.memory;
  const SceneState* s = m.View<SceneState>(scene);
  // Leaves before the draws below, so a sprite refused for lack of room does not advance the
  // random word in this function.
  if (!(s->sprites.count < s->spriteLimit)) return;
  // Separate statements fix the order of the draws, which is not the order of use: u1 sets the
  // lifetime, u4 the end size, u2 the angle and u3 the spin.
  const float u1 = float(SceneRandomStep(m));
  const float u2 = float(SceneRandomStep(m));
  const float u3 = float(SceneRandomStep(m));
  const float u4 = float(SceneRandomStep(m));
  const float one = image::Read(m, image::kConstOne);
  const float base = image::Read(m, image::kRandomAngleBase);
  rex::StackRecord<SceneSprite> record(ctx);
  SceneSprite* sp = m.View<SceneSprite>(record.address());
  for (int i = 0; i < 3; ++i) {
    sp->position[i] = position[i];
    sp->velocity[i] = velocity[i];
  }
  sp->life = one;
  // The rate is one over the lifetime: a lifetime of 2 gives 0.5, at which a life of 1 is used up
  // in 2 units.
  sp->fadeRate = one / std::fma(u1, image::Read(m, kind.lifetimeScale), image::Read(m, kind.lifetimeBase));
  sp->sizeStart = image::Read(m, kind.sizeStart);
  sp->sizeEnd = std::fma(u4, image::Read(m, kind.sizeEndScale), image::Read(m, kind.sizeEndBase));
  sp->angle = image::Read(m, image::kSpriteAngleRange) * std::fma(u2, image::Read(m, image::kRandomAngleScale), -base);
  // The factor is the game's zero, so the spin comes out as -base whatever was drawn; dropping the
  // u3 draw would still shift the random sequence.
  sp->spin = std::fma(u3, image::Read(m, image::kConstZero), -base);
  sp->marker = -1;
  AppendSprite64(ctx, scene + kSceneSprites, record.address());
}

void EmitAt(rex::PPCContext& ctx, uint32_t scene, uint32_t position, uint32_t velocity, const SpriteKind& kind) {
  const Vec3 p = LoadVector(*ctx.memory, position);
  const Vec3 v = LoadVector(*ctx.memory, velocity);
  const float pf[3] = {p.x, p.y, p.z}, vf[3] = {v.x, v.y, v.z};
  Emit(ctx, scene, pf, vf, kind);
}


}  // namespace

void EmitSceneSpriteA(rex::PPCContext& ctx, uint32_t scene, uint32_t position, uint32_t velocity) {
  EmitAt(ctx, scene, position, velocity, kSpray);
}

void EmitSceneSpriteB(rex::PPCContext& ctx, uint32_t scene, uint32_t position, uint32_t velocity) {
  EmitAt(ctx, scene, position, velocity, kPuff);
}

void SpawnSceneSprites(rex::PPCContext& ctx, uint32_t scene) {
  rex::Memory& m = *ctx.memory;
  const uint32_t queue = scene + kSceneRocketPoints;
  for (int32_t i = 0; i < m.View<RecordArray>(queue)->count; ++i) {
    // Copied out: the record's storage is not touched while it is read.
    const SceneRocketPoint r =
        *m.View<SceneRocketPoint>(m.View<RecordArray>(queue)->data + uint32_t(i) * sizeof(SceneRocketPoint));
    const float origin[3] = {r.position[0], r.position[1], r.position[2]};
    const float spread = r.spread;
    const uint32_t kind = r.kind;
    // Other kinds produce nothing and draw nothing, but are still removed when the queue is
    // emptied.
    if (kind != 0 && kind != 1) continue;
    for (uint32_t j = 0; j < uint32_t(r.count); ++j) {
      const Vec3 d = fireworks::RandomConeVector(ctx);
      const float dir[3] = {d.x, d.y, d.z};
      // For kind 0 the spread is a distance: with spread 4 and direction (0, 1, 0) a motionless
      // puff appears 4 above the origin along y. For kind 1 it scales the speed of a spray that
      // starts at the origin itself.
      if (kind == 0) {
        float at[3];
        for (int k = 0; k < 3; ++k) at[k] = std::fma(spread, dir[k], origin[k]);
        const float still[3] = {0.0f, 0.0f, 0.0f};
        Emit(ctx, scene, at, still, kPuff);
      } else {
        // Drawn ahead of Emit's own four numbers, and even when the sprite array is already full.
        const float s = float(SceneRandomStep(m)) * image::Read(m, image::kRandomAngleScale);
        const float speed = s * spread;
        float velocity[3];
        for (int k = 0; k < 3; ++k) velocity[k] = speed * dir[k];
        Emit(ctx, scene, origin, velocity, kSpray);
      }
    }
  }
  // Only the count is reset, the array keeps its storage; without this the next call would emit
  // the same points again.
  m.View<RecordArray>(queue)->count = 0;
}

}  // namespace zt::guest::scene
