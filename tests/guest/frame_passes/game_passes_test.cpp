// The game render passes: what runs with the particle draws off and on,
// sparks in the main view only, the point-size states, the sprite
// constants in the shadow at the sprite draws, and the overlay's counter.
#include <bit>
#include <vector>

#include "console/gfx/gfx.h"
#include "game/guest/core/game.h"
#include "game/guest/gameplay/play_geometry.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/render/game_passes.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/frame_passes/render_fixture.h"

namespace zt::guest::testing {
namespace {

using core::Game;

// Runs the scene and overlay passes with the sprite, spark, heads-up and interface draws replaced
// by recorders. The sprite and spark recorders note the device state at the moment of the call,
// which a look at the shadow after the pass could not show.
class GamePassesTest : public RenderTest {
 protected:
  GamePassesTest() {
    Game* g = G();
    g->objectSprites = 0x1100;
    g->randomSprites = 0x2200;
    g->textureHolder = 0x3300;
    g->sceneTextures[0] = targets().spriteTexture;
    g->sceneTextures[1] = targets().flashTexture;
    // Distinct values, so that a constant names its source: the 12 expected in c5 is element 2.
    for (uint32_t i = 0; i < 6; ++i) g->playVectors[i] = 10.0f + float(i);
    for (uint32_t i = 0; i < 10; ++i) g->loadedShaders[i] = 0xA00 + i;
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        // Every element is different: [1][2] is 606 in matrix 6 and 706 in matrix 7. One lane of
        // c1 is thus enough to tell which camera was uploaded.
        g->transforms[6].m[r][c] = 600.0f + float(4 * r + c);
        g->transforms[7].m[r][c] = 700.0f + float(4 * r + c);
      }
    }
    Record(image::kDrawRocketSpritesEntry, [this](rex::PPCContext& c) { Seen("rockets", c.r[3]); });
    Record(image::kDrawRandomSpritesEntry, [this](rex::PPCContext& c) { Seen("random", c.r[3]); });
    Record(image::kDrawSparkBuffersEntry, [this](rex::PPCContext& c) { Seen("sparks", c.r[3]); });
    RecordAll({&image::kDrawHudListEntry, &image::kUiRenderPassEntryEntry});
  }
  Game* G() { return memory().View<Game>(game()); }
  void Particles(uint8_t on) { memory().Write<uint8_t>(image::Read(image::kParticleDrawsEnabled), on); }
  // What a sprite or spark draw saw: its argument, the texture on sampler 0 and the constants.
  void Seen(const char* what, uint64_t argument) {
    // The second fetch word identifies the texture. TextureBase reads the same word from a
    // texture's header, so the two can be compared whole.
    seen.push_back({what, uint32_t(argument), uint32_t(shadow().fetch[0].words[1])});
    const console::GfxDevice& d = shadow();
    // Overwritten by each recorded draw, so it holds what the latest one saw. Pixel shader
    // constants follow the 256 vertex ones, so 256 + 6 is PS c6.
    constants = {d.constants[4][0], d.constants[5][0], d.constants[256 + 6][0], d.constants[7][3]};
  }
  struct Sight {
    std::string what;
    uint32_t argument;
    uint32_t base;
    bool operator==(const Sight&) const = default;
  };
  uint32_t TextureBase(uint32_t texture) {
    return memory().View<console::GfxTextureHeader>(texture)->fetch.words[1];
  }
  std::vector<Sight> seen;
  std::array<float, 4> constants{};
};

TEST_F(GamePassesTest, WithParticleDrawsOffNothingIsDrawn) {
  Particles(0);
  G()->songPosition = 3.3f;
  // A marker value: finding the beat pulse here afterwards proves that the pass wrote the scale
  // even though it drew nothing.
  memory().Write<float>(image::Read(image::kColourTargetScale), -7.0f);
  for (uint32_t reflection : {1u, 0u}) EXPECT_EQ(render::RenderScenePass(ctx(), game(), reflection), 0u);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(CallsOf("GfxSetTexture").empty());
  EXPECT_TRUE(CallsOf("GfxSetRenderStateJ").empty()) << "point sizes untouched with the scene flag 0";
  // The colour scale is still written, and the states are set and reset.
  EXPECT_EQ(memory().Read<float>(image::Read(image::kColourTargetScale)),
            gameplay::BeatPulse(ctx(), 3.3f, 0.0f, image::Read(memory(), image::kChartTimeOffset),
                                image::Read(memory(), image::kChartTempo)));
  EXPECT_EQ(shadow().renderState[console::kRsPointSprite], 0u);
  EXPECT_EQ(shadow().renderState[console::kRsDepthWriteEnable], 1u);
  EXPECT_EQ(shadow().renderState[console::kRsBlendEnable], 0u);
  EXPECT_EQ(shadow().renderState[console::kRsCullMode], 6u);
}

TEST_F(GamePassesTest, SpritesInBothViewsSparksInTheMainViewOnly) {
  Particles(1);
  render::RenderScenePass(ctx(), game(), 1);
  const uint32_t object_base = TextureBase(targets().spriteTexture);
  const uint32_t random_base = TextureBase(targets().flashTexture);
  EXPECT_EQ(seen, (std::vector<Sight>{{"rockets", 0x1100, object_base}, {"random", 0x2200, random_base}}));
  // The sprite constants in the shadow: VS c4 = params 1..4, c5 = the game's
  // sprite constant, PS c6 = params 0..3, VS c7 = the sprite vector.
  EXPECT_EQ(constants, (std::array<float, 4>{image::Read(memory(), image::kSpriteShaderParams[1]), 12.0f,
                                             image::Read(memory(), image::kSpriteShaderParams[0]),
                                             image::Read(memory(), image::kSpriteShaderVector[3])}));
  // The reflection's camera matrix went to c0-c3 as stored.
  EXPECT_EQ(float(shadow().constants[1][2]), 606.0f);
  seen.clear();
  // The last argument picks the view: 1 is the reflection, 0 the main view. Only the latter adds a
  // third draw, the sparks.
  render::RenderScenePass(ctx(), game(), 0);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].what, "sparks");
  EXPECT_EQ(seen[2].argument, 0x3300u) << "the holder at Game+124";
  EXPECT_EQ(float(shadow().constants[1][2]), 706.0f);
  // The second triple goes straight to the device, the first pixel shader through the recording setter.
  std::vector<uint64_t> pixel;
  // The log has not been cleared between the two passes, so this gathers the pixel shaders of
  // both. The handles looked for are entries 5 and 2 of loadedShaders.
  for (const auto& c : CallsOf("GfxSetPixelShader")) pixel.push_back(c.ints[1]);
  EXPECT_NE(std::find(pixel.begin(), pixel.end(), 0xA05u), pixel.end());
  EXPECT_NE(std::find(pixel.begin(), pixel.end(), 0xA02u), pixel.end());
  // The pass leaves additive blending on, so whatever draws next must set its own blend word.
  EXPECT_EQ(shadow().renderState[console::kRsBlendControl], 0x01010101u) << "the additive word stays";
}

TEST_F(GamePassesTest, PointSizeStatesOnlyWithTheSceneFlag) {
  Particles(1);
  G()->sceneFlag = 1;
  render::RenderScenePass(ctx(), game(), 1);
  std::vector<uint64_t> j, k;
  for (const auto& c : CallsOf("GfxSetRenderStateJ")) j.push_back(c.ints[1]);
  for (const auto& c : CallsOf("GfxSetRenderStateK")) k.push_back(c.ints[1]);
  const uint64_t one = std::bit_cast<uint32_t>(1.0f);
  // The states take the raw bits of a float, so the values are compared as bit patterns. Each
  // setter is called twice, first with the sprite limit and then with 1.0 to restore it; J
  // receives the minimum and K the maximum.
  EXPECT_EQ(j, (std::vector<uint64_t>{std::bit_cast<uint32_t>(image::Read(memory(), image::kSpritePointSizeMin)), one}));
  EXPECT_EQ(k, (std::vector<uint64_t>{std::bit_cast<uint32_t>(image::Read(memory(), image::kSpritePointSizeMax)), one}));
}

TEST_F(GamePassesTest, OverlayCountsEveryFrameAndDrawsTheHudOnlyWithAList) {
  // Taken before the first draw; the two passes below must raise it by two, whether or not the
  // heads-up list is drawn.
  const uint32_t before = G()->timer.overlayCounter;
  render::DrawOverlayPass(ctx(), game());
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"UiRenderPassEntry"})) << "no play holder: no heads-up list";
  const uint32_t holder = Block(sizeof(gameplay::PlayHolder));
  memory().View<gameplay::PlayHolder>(holder)->arrowList = 0x4400;
  // From here on the game has a play holder with an arrow list. The heads-up list is then drawn,
  // and before the interface pass.
  G()->playSession = holder;
  log.Clear();
  render::DrawOverlayPass(ctx(), game());
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"DrawHudList", "UiRenderPassEntry"}));
  EXPECT_EQ(uint32_t(G()->timer.overlayCounter), before + 2);
  // Set 26 is bound once in each pass, including the first one, where there was no list to draw.
  EXPECT_EQ(ShaderSetsBound(), (std::vector<uint32_t>{26, 26}));
  EXPECT_EQ(shadow().renderState[console::kRsBlendControl], 0x07060706u);
}

}  // namespace
}  // namespace zt::guest::testing
