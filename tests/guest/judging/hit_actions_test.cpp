// The hit actions: speed steps, the grade and effect-kind sound counters,
// the option's random extra sounds, the fader's round-robin, the zoom
// target and the shake level.
#include <bit>

#include "game/guest/core/globals.h"
#include "game/guest/gameplay/hit_actions.h"
#include "tests/guest/judging/judge_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;

class HitActionsTest : public JudgeTest {
 protected:
  uint32_t SoundNode(int32_t mode, int32_t kind) {
    uint32_t n = Block(sizeof(HitSoundAction));
    memory().View<HitSoundAction>(n)->mode = mode;
    memory().View<HitSoundAction>(n)->effectKind = kind;
    return n;
  }
};

TEST_F(HitActionsTest, GradeCountersCycleAndEffectKindsAlternateInPairs) {
  const uint32_t top = SoundNode(0, 2), plain = SoundNode(0, 11);
  for (int i = 0; i < 5; ++i) PlayHitSoundAction(ctx(), top, 0, 0.9f);
  PlayHitSoundAction(ctx(), plain, 0, 0.6f);  // three-point grade, kind 11 shares kind 2's pair
  PlayHitSoundAction(ctx(), plain, 0, 0.1f);
  EXPECT_EQ(SoundNumbers(), (std::vector<uint32_t>{4, 33, 5, 34, 6, 33, 7, 34, 4, 33, 8, 34, 12, 33}));
  // The grade volume is the profile's times its factor; the kind's is b.
  EXPECT_EQ(sounds[0].volume, 0.5f);
  EXPECT_FLOAT_EQ(sounds[1].volume, 0.5f * (1.0f + (1.0f - 0.01f)) * 0.5f);
  EXPECT_EQ(sounds[0].flags[4], 1u);
  Clear();
  Setup()->playState = 3;
  PlayHitSoundAction(ctx(), SoundNode(1, 2), 0, 0.5f);  // the miss sound is silent in state 3
  Setup()->playState = 1;
  PlayHitSoundAction(ctx(), SoundNode(1, 2), 0, 0.5f);
  EXPECT_EQ(SoundNumbers(), std::vector<uint32_t>{20});
}

TEST_F(HitActionsTest, ModeTwoPlaysTheFadersRoundRobinAtItsPositionTimesTheAccuracysRoot) {
  PlayFader* fader = memory().View<PlayFader>(game() + offsetof(core::Game, timers));
  fader->position = 0.8f;
  fader->roundRobin = 2;
  struct Case {
    float accuracy;
    uint8_t option;
    uint32_t sound;
    float volume;  // position x sqrt(accuracy) x effect volume 1 x profile 0.5
  };
  // The counter steps before the sound is chosen; neither the option nor
  // the effect kind adds a sound.
  const Case cases[] = {{1.0f, 0, 60, 0.4f}, {0.25f, 0, 57, 0.2f}, {0.25f, 1, 58, 0.2f}};
  const uint32_t node = SoundNode(2, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sound);
    Clear();
    SlotView(0)->option = c.option;
    PlayHitSoundAction(ctx(), node, 0, c.accuracy);
    ASSERT_EQ(SoundNumbers(), std::vector<uint32_t>{c.sound});
    EXPECT_FLOAT_EQ(sounds[0].volume, c.volume);
  }
  EXPECT_EQ(fader->roundRobin, 1);
  EXPECT_EQ(float(fader->position), 0.8f);
}

TEST_F(HitActionsTest, TheOptionAddsThreeRandomSoundsFromSixDraws) {
  SlotView(0)->option = 1;
  const uint32_t seed = image::Read(image::kGameRandomSeed);
  memory().Write<uint32_t>(seed, 12345);
  uint32_t expected = 12345;
  for (int i = 0; i < 6; ++i) expected = (expected + 99923u) * 72649u;
  PlayHitSoundAction(ctx(), SoundNode(0, 18), 0, 1.0f);
  EXPECT_EQ(memory().Read<uint32_t>(seed), expected);
  ASSERT_EQ(sounds.size(), 5u);
  EXPECT_EQ(sounds[0].number, 16u);  // the option's own round-robin
  EXPECT_GE(sounds[1].number, 43u);
  EXPECT_LE(sounds[1].number, 45u);
  EXPECT_GE(sounds[2].number, 44u);
  EXPECT_LE(sounds[2].number, 46u);
  EXPECT_GE(sounds[3].number, 47u);
  EXPECT_LE(sounds[3].number, 49u);
  EXPECT_EQ(sounds[4].number, 21u);
  // The three weights share out twice the base volume.
  EXPECT_NEAR(sounds[1].volume + sounds[2].volume + sounds[3].volume, 2 * sounds[4].volume, 1e-5);
}

TEST_F(HitActionsTest, SpeedActionsRaiseOnACatchAndLowerOtherwise) {
  memory().Write<float>(image::Read(image::kSpeedLossLow), 0.1f);
  memory().Write<float>(image::Read(image::kSpeedLossHigh), 0.2f);
  SlotView(0)->speedValue = 0.4f;
  ApplySpeedAction(ctx(), 0, 1, 0, 1.0f);
  EXPECT_FLOAT_EQ(float(SlotView(0)->speedValue), 0.45f);
  ApplySpeedAction(ctx(), 0, 1, 0, 0.0f);  // caught at the floor: a miss's loss (low speed)
  EXPECT_FLOAT_EQ(float(SlotView(0)->speedValue), 0.35f);
  SlotView(0)->speedValue = 0.9f;
  ApplySpeedAction(ctx(), 0, 0, 0, -2.0f);  // below the floor: reported, then the high loss
  EXPECT_FLOAT_EQ(float(SlotView(0)->speedValue), 0.7f);
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_EQ(printed[0].f1, -2.0);  // the value as a double in both places
  EXPECT_EQ(printed[0].r4, std::bit_cast<uint64_t>(-2.0));
  SlotView(0)->option = 1;
  ApplySpeedAction(ctx(), 0, 0, 0, 0.5f);
  EXPECT_FLOAT_EQ(float(SlotView(0)->speedValue), 0.7f);
}

TEST_F(HitActionsTest, ZoomAndLevelTargets) {
  uint32_t zoom = Block(sizeof(ZoomAction));
  memory().View<ZoomAction>(zoom)->zoom = 3.5f;
  ApplyZoomAction(ctx(), zoom);
  EXPECT_EQ(F(game() + kGameZoomTarget), 3.5f);
  // The path-distance marker with both paths at one point: zero.
  memory().View<ZoomAction>(zoom)->zoom = image::Read(memory(), image::kPlayFarTime);
  ApplyZoomAction(ctx(), zoom);
  EXPECT_EQ(F(game() + kGameZoomTarget), 0.0f);

  uint32_t level = Block(sizeof(LevelAction));
  memory().View<LevelAction>(level)->level = 4.0f;
  const core::CameraRecord& camera = memory().View<core::Game>(game())->cameras[0];
  ApplyLevelAction(ctx(), level, 0.125f, 0.25f);
  EXPECT_EQ(float(camera.shakeStrength), 0.5f);
  EXPECT_EQ(float(camera.shakeTimer), 0.25f);
  ApplyLevelAction(ctx(), level, 2.0f, 0.0f);
  EXPECT_EQ(float(camera.shakeStrength), 1.0f);  // capped
}

}  // namespace
}  // namespace zt::guest::testing
