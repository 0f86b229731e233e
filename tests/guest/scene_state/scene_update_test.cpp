// The scene update over a scene block, a play list of note arrows with
// their rockets, and sprites laid by hand (no requests queued).
#include <cmath>
#include <limits>
#include <vector>

#include "game/guest/core/game.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/gameplay/note_arrows.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "game/guest/scene/math.h"
#include "game/guest/scene/scene_services.h"
#include "game/guest/scene/scene_state.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using scene::SceneSprite;
using scene::SceneState;

class SceneUpdateTest : public CoreTest {
 protected:
  SceneUpdateTest() {
    scene_ = Block(scene::kSceneStateSize);
    state()->spriteLimit = 64;
    render::ResizeArray64(ctx(), scene_ + scene::kSceneSprites, 64, 0);
    memory().View<core::Game>(game())->sceneState = scene_;
    // An empty arrow list.
    const uint32_t holder = Block(sizeof(gameplay::PlayHolder));
    const uint32_t list = Block(sizeof(gameplay::PlayList));
    head_ = Block(sizeof(gameplay::PlayListNode));
    node(head_)->next = head_;
    node(head_)->previous = head_;
    memory().View<gameplay::PlayList>(list)->sentinel = head_;
    memory().View<gameplay::PlayHolder>(holder)->arrowList = list;
    memory().View<core::Game>(game())->playSession = holder;
    // The camera looks down z unchanged: the depth is the world z.
    scene::StoreMatrix(memory(), game() + core::kGameCameraView,
                       scene::Mat4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}});
  }
  SceneState* state() const { return memory().View<SceneState>(scene_); }
  gameplay::PlayListNode* node(uint32_t a) const { return memory().View<gameplay::PlayListNode>(a); }
  SceneSprite& sprite(int i) const {
    return *memory().View<SceneSprite>(state()->sprites.data + 64 * uint32_t(i));
  }

  // An arrow at the end of the list; its rocket at `position` with light key
  // `key` (no rocket when `with_rocket` is false).
  void AddArrow(float key, scene::Vec3 position = {}, bool with_rocket = true) {
    const uint32_t n = Block(sizeof(gameplay::PlayListNode));
    const uint32_t arrow = Block(sizeof(gameplay::NoteArrow));
    if (with_rocket) {
      const uint32_t rocket = Block(sizeof(fireworks::FlyingRocket));
      auto* r = memory().View<fireworks::FlyingRocket>(rocket);
      r->age = key;
      scene::Store(r->position, position);
      r->colourNow[0] = 1.0f;
      r->colourNow[1] = 0.5f;
      memory().View<gameplay::NoteArrow>(arrow)->rocket = rocket;
    }
    node(n)->value = arrow;
    const uint32_t last = node(head_)->previous;
    node(n)->next = head_;
    node(n)->previous = last;
    node(last)->next = n;
    node(head_)->previous = n;
  }
  void AddSprite(scene::Vec3 p, scene::Vec3 v, float life, float fade, float angle = 0, float spin = 0) {
    SceneSprite& s = sprite(state()->sprites.count);
    s.position[0] = p.x;
    s.position[1] = p.y;
    s.position[2] = p.z;
    s.velocity[0] = v.x;
    s.velocity[1] = v.y;
    s.velocity[2] = v.z;
    s.life = life;
    s.fadeRate = fade;
    s.angle = angle;
    s.spin = spin;
    state()->sprites.count = state()->sprites.count + 1;
  }
  std::vector<float> Keys() const {
    std::vector<float> keys;
    for (const auto& l : state()->objectLights) {
      if (l.weight == 1.0f) keys.push_back(l.key);
    }
    return keys;
  }
  void Update(float clock) { scene::UpdateScene(ctx(), scene_, clock); }

  uint32_t scene_ = 0;
  uint32_t head_ = 0;
};

TEST_F(SceneUpdateTest, RocketLightsKeepTheEightGreatestKeysInDescendingOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> keys;
    std::vector<float> expected;
  };
  const std::vector<Case> cases = {
      {{5, 9, 3}, {9, 5, 3}},
      {{9, 8, 7, 6, 5, 4, 3, 2, 1}, {9, 8, 7, 6, 5, 4, 3, 2}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2}},
      {{4, nan, 6, 4}, {6, 4, 4}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size());
    node(head_)->next = head_;
    node(head_)->previous = head_;
    for (float k : c.keys) AddArrow(k);
    AddArrow(100.0f, {}, false);  // an arrow not yet linked to its rocket
    Update(1.0f);
    EXPECT_EQ(state()->objectLightCount, 8u);
    EXPECT_EQ(Keys(), c.expected);
    for (size_t i = c.expected.size(); i < 8; ++i) {
      const auto& filler = state()->objectLights[i];
      EXPECT_EQ(filler.weight, 0.0f);
      EXPECT_EQ(filler.colour[0], 0.0f);
      EXPECT_EQ(filler.position[1], 0.0f);
    }
  }
}

TEST_F(SceneUpdateTest, AnEqualKeyGoesBeforeTheEntryItEquals) {
  AddArrow(4.0f, {1, 0, 0});
  AddArrow(4.0f, {2, 0, 0});
  Update(1.0f);
  EXPECT_EQ(state()->objectLights[0].position[0], 2.0f);
  EXPECT_EQ(state()->objectLights[1].position[0], 1.0f);
}

TEST_F(SceneUpdateTest, TheStepIsNeverNegativeAndAResetRestartsFromItsClock) {
  const float ka = image::Read(memory(), image::kSpriteDriftX);
  const float rise = image::Read(memory(), image::kSpriteRise);
  state()->lastClock = 5.0f;
  AddSprite({0, 0, 0}, {1, 0, 0}, 1.0f, 0.0f);
  Update(4.0f);  // backwards: no step
  EXPECT_EQ(state()->lastClock, 4.0f);
  EXPECT_EQ(sprite(0).position[0], 0.0f);
  EXPECT_EQ(sprite(0).position[1], 0.0f);

  Update(6.0f);  // two units
  EXPECT_FLOAT_EQ(sprite(0).position[0], 2.0f + 2.0f * ka);
  EXPECT_FLOAT_EQ(sprite(0).position[1], 2.0f * rise);

  scene::AddBurstLight(ctx(), scene_, Block(16), Block(16), 100.0f);
  state()->resetRequested = 1;
  state()->resetClock = 20.0f;
  state()->useTextureB = 1;
  Update(7.0f);
  EXPECT_EQ(state()->sprites.count, 0);
  EXPECT_EQ(state()->burstLightCount, 0u);
  EXPECT_EQ(state()->useTextureB, 0);
  EXPECT_EQ(state()->resetRequested, 0);
  EXPECT_EQ(state()->lastClock, 20.0f);
  AddSprite({0, 0, 0}, {1, 0, 0}, 1.0f, 0.0f);
  Update(21.0f);  // one unit from the reset's clock
  EXPECT_FLOAT_EQ(sprite(0).position[0], 1.0f + ka);
}

TEST_F(SceneUpdateTest, SpritesFadeAndSpinAndGoOnlyBelowZeroLife) {
  state()->lastClock = 0.0f;
  AddSprite({0, 0, 1}, {}, 0.5f, 0.5f, 1.0f, 2.0f);   // life exactly 0 after one unit: stays
  AddSprite({0, 0, 2}, {}, 0.25f, 0.5f);              // below 0: removed, the last takes its place
  AddSprite({0, 0, 3}, {}, 1.0f, 0.25f);
  AddSprite({0, 0, 4}, {}, 0.1f, 1.0f);               // the last, removed where it is
  Update(1.0f);
  ASSERT_EQ(state()->sprites.count, 2);
  EXPECT_EQ(sprite(0).life, 0.0f);
  EXPECT_EQ(sprite(0).angle, 3.0f);
  EXPECT_EQ(sprite(1).position[2], 3.0f);
  EXPECT_EQ(sprite(1).life, 0.75f);
}

TEST_F(SceneUpdateTest, AFadedBurstLightIsReplacedByTheLastWhichFadesInTheSameCall) {
  const uint32_t at = Block(16), colour = Block(16);
  scene::AddBurstLight(ctx(), scene_, at, colour, 0.5f);   // gone after one unit
  scene::AddBurstLight(ctx(), scene_, at, colour, 4.0f);
  scene::AddBurstLight(ctx(), scene_, at, colour, 2.0f);
  state()->lastClock = 0.0f;
  Update(1.0f);
  ASSERT_EQ(state()->burstLightCount, 2u);
  EXPECT_EQ(state()->burstLights[0].strength, 0.5f);   // the third, faded
  EXPECT_EQ(state()->burstLights[1].strength, 0.75f);
}

TEST_F(SceneUpdateTest, SpriteLightAndDepthKey) {
  AddArrow(1.0f, {0, 0, 10});
  AddSprite({0, 0, 10}, {}, 1.0f, 0.0f);  // at the rocket: its full colour, weight one
  AddSprite({0, 0, 20}, {}, 1.0f, 0.0f);  // farther
  state()->lastClock = 1.0f;
  Update(1.0f);
  const float falloff = image::Read(memory(), image::kLightFalloff);
  ASSERT_EQ(state()->sprites.count, 2);
  // Packed alpha, red, green, blue: one is 255, a half 128.
  EXPECT_EQ(sprite(0).lightColour, 0xFFFF8000u);
  const float a = 1.0f / (1.0f + falloff * 100.0f);
  EXPECT_EQ(sprite(1).lightColour >> 24, uint32_t(std::lround(a * 255.0f)));
  // The farther sprite has the smaller key: complement of the scaled depth.
  const float scale = image::Read(memory(), image::kDepthKeyScale);
  EXPECT_EQ(sprite(0).depthKey, ~uint32_t(int64_t(10.0f * scale)));
  EXPECT_LT(sprite(1).depthKey, sprite(0).depthKey);

  // Without rockets every light is a filler: the packing of zeros.
  node(head_)->next = head_;
  node(head_)->previous = head_;
  Update(1.0f);
  EXPECT_EQ(sprite(0).lightColour, 0u);
  EXPECT_EQ(sprite(1).lightColour, 0u);
}

}  // namespace
}  // namespace zt::guest::testing
