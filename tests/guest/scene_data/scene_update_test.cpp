// The per-frame scene data update: the option levels, the texture swap
// clock, the colour history and its texture, and the colour blends.
#include <vector>

#include "console/crt/runtime_library.h"
#include "console/gfx/gfx.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/scene_update.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using render::kColourHistoryEntries;

// Each test writes the guest globals and the setup record directly, calls Update once per frame,
// then reads the results back through F, or through Texel for the texture bytes.
class SceneUpdateTest : public CoreTest {
 protected:
  SceneUpdateTest() {
    // The tests take -1 as a one-player game and 0 as a two-player one, which decides how the
    // shared option level is formed.
    SetupRecord().twoPlayerVariant = -1;
    for (uint32_t i = 0; i < 3; ++i) {
      textures[i] = console::GfxCreateTexture(ctx(), 128, 1, 1, 1, 0, render::kColourHistoryFormat, 0,
                                              render::kColourHistoryKind);
      // The three addresses stand side by side as 4-byte guest words, so a texture index of 1 read
      // from the globals means textures[1] here.
      memory().Write<uint32_t>(G(image::kColourHistoryTexturesGlobal) + 4 * i, textures[i]);
    }
    // A scale of 1 lets the tests expect blend targets equal to the colours they pass in.
    memory().Write<float>(G(image::kColourTargetScaleGlobal), 1.0f);
  }
  core::GameSetup& SetupRecord() { return *memory().View<core::GameSetup>(image::Read(image::kGameSetup)); }
  // Gives the guest address a global stands at, not its value; the value still has to be read
  // through memory().
  static uint32_t G(const image::Address& a) { return image::Read(a); }
  // The offset is in bytes, not elements: 4 is a colour's second channel, and 16 * 126 is the
  // first channel of history entry 126.
  float F(const image::Address& a, uint32_t at = 0) { return memory().Read<float>(G(a) + at); }
  void Update() { render::UpdateSceneData(ctx()); }
  // Texel channel j of entry k of a history texture.
  uint16_t Texel(uint32_t texture, uint32_t k, uint32_t j) {
    const uint32_t lock = Block(12);
    console::GfxLockTextureRectB(ctx(), texture, 0, lock, 0, 0);
    // The lock record holds the address of the texel bytes at offset 4. A texel is four 16-bit
    // channels, 8 bytes, so entry 126, channel 2 lies at 8 * 126 + 2 * 2 = 1012.
    return memory().Read<uint16_t>(memory().Read<uint32_t>(lock + 4) + 8 * k + 2 * j);
  }
  void SetHistory(uint32_t k, std::initializer_list<float> c) {
    uint32_t j = 0;
    // An entry is four floats, 16 bytes, so entry 125 starts at byte 2000. Channels missing from a
    // shorter list keep their old value.
    for (float f : c) memory().Write<float>(G(image::kColourHistoryGlobal) + 16 * k + 4 * j++, f);
  }

  uint32_t textures[3] = {};
};

TEST_F(SceneUpdateTest, TheFirstSwapComesOnTheTwentiethRunningFrame) {
  const uint32_t table = Block(12);
  for (uint32_t i = 0; i < 3; ++i) memory().Write<uint32_t>(table + 4 * i, 0xA0 + i);
  memory().Write<uint32_t>(G(image::kSceneTexturesGlobal), table);
  memory().Write<int32_t>(G(image::kTextureSwapSlotAGlobal), 0);
  memory().Write<int32_t>(G(image::kTextureSwapSlotBGlobal), 2);
  SetupRecord().pauseState = 1;
  for (int i = 0; i < 30; ++i) Update();  // paused frames do not count
  SetupRecord().pauseState = 0;
  // Nineteen frames stop one short of the swap, so a single paused frame wrongly counted would
  // already show in the next check.
  for (int i = 0; i < 19; ++i) Update();
  EXPECT_EQ(memory().Read<uint32_t>(table), 0xA0u);
  Update();
  // Slots 0 and 2 have changed places, while the entry between them, named by neither slot, stays.
  EXPECT_EQ(memory().Read<uint32_t>(table), 0xA2u);
  EXPECT_EQ(memory().Read<uint32_t>(table + 8), 0xA0u);
  EXPECT_EQ(memory().Read<uint32_t>(table + 4), 0xA1u);
  // With one of the two names missing nothing swaps.
  memory().Write<int32_t>(G(image::kTextureSwapSlotBGlobal), -1);
  for (int i = 0; i < 40; ++i) Update();
  EXPECT_EQ(memory().Read<uint32_t>(table), 0xA2u);
}

TEST_F(SceneUpdateTest, OptionLevelsEaseAndTheSharedLevelFollowsTheTwoPlayerRule) {
  const float rate = image::Read(memory(), image::kOptionEaseRate);
  SetupRecord().slots[1].option = 1;
  Update();
  // One frame moves the level by exactly one step up from zero instead of jumping to full.
  EXPECT_EQ(F(image::kOptionEffectLevelGlobal), rate);
  EXPECT_EQ(F(image::kSharedOptionEffectLevelGlobal), rate);  // a one-player game
  SetupRecord().twoPlayerVariant = 0;
  Update();
  EXPECT_GT(F(image::kOptionEffectLevelGlobal), rate);
  // The shared level drops to zero at once, without easing, while the player's own level goes on
  // rising.
  EXPECT_EQ(F(image::kSharedOptionEffectLevelGlobal), 0.0f);  // only one player has it
  SetupRecord().slots[0].option = 1;
  Update();
  EXPECT_EQ(F(image::kSharedOptionEffectLevelGlobal), F(image::kOptionEffectLevelGlobal));
  SetupRecord().slots[0].option = SetupRecord().slots[1].option = 0;
  const float before = F(image::kOptionEffectLevelGlobal);
  Update();
  EXPECT_LT(F(image::kOptionEffectLevelGlobal), before);
}

TEST_F(SceneUpdateTest, TheHistoryShiftsDecaysAndFillsTheNextTextureClamped) {
  console::platform().gfx().set_enabled(true);
  // The shift moves 125 to 126 with decay. The 9s in 126 would land in 127, which must come out as
  // zero, so they would show up there.
  SetHistory(125, {1, 1, 1, 1});
  SetHistory(126, {9, 9, 9, 9});
  // The pair has to be set before the blend time is written, because setting a pair puts the blend
  // time back to zero.
  render::SetRenderColourPair(ctx(), 2.0f, -1.0f, 0.5f, 1.0f);
  // The blend reaches its target this frame: a blend time of exactly one.
  memory().Write<float>(G(image::kColourBlendTimeGlobal), 1.0f - image::Read(memory(), image::kColourBlendStep));
  console::platform().gfx().Clear();
  Update();
  const auto calls = console::platform().gfx().calls();
  size_t locks = 0;
  // The search is case-sensitive, so a name with "Unlock" does not count. The count is made before
  // Texel is used, since Texel locks textures itself.
  for (const auto& c : calls) locks += c.name.find("Lock") != std::string::npos;
  EXPECT_EQ(locks, 1u);
  EXPECT_EQ(F(image::kColourHistoryGlobal), 2.0f);  // the target, no new blend drawn
  EXPECT_EQ(F(image::kColourBlendTimeGlobal), 1.0f);
  EXPECT_EQ(F(image::kColourHistoryGlobal, 16 * 126), 0.75f);  // old 125, decayed
  EXPECT_EQ(F(image::kColourHistoryGlobal, 16 * 127), 0.0f);
  // The newest texture is the second (index 1).
  EXPECT_EQ(memory().Read<int32_t>(G(image::kColourTextureIndexGlobal)), 1);
  const uint32_t newest = textures[1];
  // The history keeps 2 and -1 unclamped; only the texels are limited to 0 to 1. The third channel
  // is 0.5 * 65535 = 32767.5, cut down to 32767 and not rounded.
  EXPECT_EQ(Texel(newest, 0, 0), 65535);
  EXPECT_EQ(Texel(newest, 0, 1), 0);
  EXPECT_EQ(Texel(newest, 0, 2), 32767);
  EXPECT_EQ(Texel(newest, 0, 3), 65535);
  EXPECT_EQ(Texel(newest, 126, 0), uint16_t(0.75f * 65535.0f));
  for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(Texel(newest, 127, j), 0);
  EXPECT_EQ(Texel(textures[0], 0, 0), 0);  // the other two are untouched
  console::platform().gfx().set_enabled(false);
}

TEST_F(SceneUpdateTest, ABlendTimeAboveOneDrawsAPaletteColourFromTheRandomSequence) {
  SetHistory(0, {0.25f, 0.25f, 0.25f, 0.25f});
  // The step added in Update takes this above one, which starts a new blend; landing on exactly
  // one, as in the test before, does not.
  memory().Write<float>(G(image::kColourBlendTimeGlobal), 1.0f);
  // The pick is rand() mod 4 from the thread's sequence.
  console::CrtSrand(ctx(), 7);
  const int32_t expected = console::CrtRand(ctx()) % 4;
  // Seeding again rewinds the sequence, so Update draws the same number that was just looked at.
  console::CrtSrand(ctx(), 7);
  Update();
  EXPECT_EQ(F(image::kColourStartGlobal), 0.25f);
  // The palette is flat with four floats per colour, so a pick of 2 starts at element 8.
  EXPECT_EQ(F(image::kColourTargetGlobal), image::Read(memory(), image::kColourPalette[4 * expected]));
  EXPECT_EQ(F(image::kColourBlendTimeGlobal), 0.0f);
  EXPECT_EQ(F(image::kColourHistoryGlobal), 0.25f);  // t = 0: the start
}

TEST_F(SceneUpdateTest, TwoColourPairsInOneFrameBlendFromTheColourLastShown) {
  SetHistory(0, {0.5f, 0.5f, 0.5f, 0.5f});
  render::SetRenderColourPair(ctx(), 1, 0, 0, 1);
  render::SetRenderColourPair(ctx(), 0, 1, 0, 1);
  // The start comes from history entry 0, which no update has changed between the calls, and not
  // from the first pair's target of 1.
  EXPECT_EQ(F(image::kColourStartGlobal), 0.5f);
  EXPECT_EQ(F(image::kColourTargetGlobal), 0.0f);
  EXPECT_EQ(F(image::kColourTargetGlobal, 4), 1.0f);
  // Through the table, as the trail code calls it.
  rex::Call<void>(ctx(), image::Read(image::kSetRenderColourPairEntry), 0.0f, 0.0f, 1.0f, 1.0f);
  EXPECT_EQ(F(image::kColourTargetGlobal, 8), 1.0f);
  EXPECT_EQ(F(image::kColourBlendTimeGlobal), 0.0f);
}

}  // namespace
}  // namespace zt::guest::testing
