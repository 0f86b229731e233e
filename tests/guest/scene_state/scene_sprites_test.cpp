// Sprite spawning from the queued requests: puffs, sprays, dropped kinds,
// the sprite limit and the game's random word.
#include <cmath>

#include "game/guest/core/game.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "game/guest/scene/math.h"
#include "game/guest/scene/scene_sprites.h"
#include "game/guest/scene/scene_state.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using scene::SceneSprite;
using scene::SceneState;

// One step of the game's random word, computed apart from the code under test. Unsigned arithmetic
// wraps at 32 bits: 99923 x 72649 = 7259306027, less 4294967296, gives 2964338731 for a start of
// 0.
constexpr uint32_t Next(uint32_t x) { return (x + 99923u) * 72649u; }

// The random word starts at 0 in each test, so its final value shows exactly how many steps the
// spawning took.
class SceneSpritesTest : public CoreTest {
 protected:
  SceneSpritesTest() {
    scene_ = Block(scene::kSceneStateSize);
    state()->spriteLimit = 32;
    render::ResizeArray64(ctx(), scene_ + scene::kSceneSprites, 32, 0);
    at_ = Block(16);
    scene::StoreVector(memory(), at_, {1, 2, 3});
    SetSeed(0);
  }
  SceneState* state() const { return memory().View<SceneState>(scene_); }
  const SceneSprite& sprite(int i) const {
    return *memory().View<SceneSprite>(state()->sprites.data + 64 * uint32_t(i));
  }
  void SetSeed(uint32_t s) { memory().Write<uint32_t>(image::Read(image::kGameRandomSeed), s); }
  uint32_t Seed() const { return memory().Read<uint32_t>(image::Read(image::kGameRandomSeed)); }
  void Queue(uint32_t kind, float spread, uint32_t count) {
    scene::SceneQueueRocketPoint(ctx(), scene_, kind, at_, spread, count);
  }
  uint32_t scene_ = 0, at_ = 0;
};

TEST_F(SceneSpritesTest, TheRandomWordStepsFromZeroAsTheGameDoes) {
  EXPECT_EQ(Next(0), 2964338731u);
  EXPECT_EQ(Next(Next(0)), 958651118u);
  scene::EmitSceneSpriteB(ctx(), scene_, at_, Block(16));
  // One emitted sprite costs four steps of the word.
  EXPECT_EQ(Seed(), Next(Next(Next(Next(0)))));
  const SceneSprite& s = sprite(0);
  EXPECT_EQ(s.life, 1.0f);
  EXPECT_EQ(s.marker, -1);
  EXPECT_EQ(s.sizeStart, image::Read(memory(), image::kSpriteRise));
  // The first step sets the lifetime. The multiply and add are fused into one rounding, as the
  // exact comparison below needs; rounding twice could change the last bit.
  const float lifetime = std::fma(float(Next(0)), image::Read(memory(), image::kRandomAngleScale),
                                  image::Read(memory(), image::kPuffLifetimeBase));
  EXPECT_EQ(s.fadeRate, 1.0f / lifetime);
}

TEST_F(SceneSpritesTest, PuffsSitAtTheSpreadSpraysFlyAndOtherKindsAreDropped) {
  Queue(0, 2.0f, 3);
  Queue(1, 0.0f, 2);  // no spread: still, but five steps each
  Queue(1, 5.0f, 0);  // nothing at all
  // Kind 5 adds no sprites and takes no random steps, yet its request leaves the queue with the
  // others.
  Queue(5, 1.0f, 4);
  scene::SpawnSceneSprites(ctx(), scene_);
  EXPECT_EQ(state()->rocketPoints.count, 0);
  ASSERT_EQ(state()->sprites.count, 5);
  for (int i = 0; i < 3; ++i) {
    const scene::Vec3 p = scene::Load(*reinterpret_cast<const scene::Vector3*>(&sprite(i).position[0]));
    const float d = std::sqrt((p.x - 1) * (p.x - 1) + (p.y - 2) * (p.y - 2) + (p.z - 3) * (p.z - 3));
    // A puff lies at the full spread of 2 from the queued point (1, 2, 3), not somewhere within
    // it.
    EXPECT_NEAR(d, 2.0f, 1e-5) << i;
    EXPECT_EQ(sprite(i).velocity[0], 0.0f);
  }
  for (int i = 3; i < 5; ++i) {
    EXPECT_EQ(sprite(i).position[2], 3.0f);
    EXPECT_EQ(sprite(i).velocity[1], 0.0f);
    EXPECT_EQ(sprite(i).sizeStart, image::Read(memory(), image::kSpraySizeStart));
  }
  uint32_t seed = 0;
  // Three puffs take four steps each and two sprays take five, 22 in all. The extra step of a
  // spray is its own, taken before the emitter's four.
  for (int i = 0; i < 3 * 4 + 2 * 5; ++i) seed = Next(seed);
  EXPECT_EQ(Seed(), seed);
}

TEST_F(SceneSpritesTest, AtTheLimitTheEmittersAddNothingAndLeaveTheWordAlone) {
  // Only the count is raised, leaving one free slot out of 32.
  state()->sprites.count = 31;
  Queue(1, 1.0f, 20);
  scene::SpawnSceneSprites(ctx(), scene_);
  EXPECT_EQ(state()->sprites.count, 32);
  uint32_t seed = 0;
  // All 20 sprays take their own step, but only the one that fits takes the emitter's four, so 24
  // steps and not 100.
  for (int i = 0; i < 20 + 4; ++i) seed = Next(seed);
  EXPECT_EQ(Seed(), seed);
}

}  // namespace
}  // namespace zt::guest::testing
