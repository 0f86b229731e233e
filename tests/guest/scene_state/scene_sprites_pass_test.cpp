// The scene sprites pass against the graphics recorder: the call order,
// the constants, and the vertex bytes in the locked buffer.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "console/gfx/gfx.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "game/guest/core/game.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "game/guest/scene/math.h"
#include "game/guest/scene/scene_sprites_pass.h"
#include "game/guest/scene/scene_state.h"
#include "game/guest/scene/camera.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using scene::SceneSprite;
using scene::SceneSpriteVertex;
using scene::SceneState;

// Sprites are written straight into the scene's array, the pass runs once, and the tests then read
// the recorded calls and the vertex bytes left in guest memory. The constructor makes its own
// recorded calls, so a test that checks calls clears the recorder just before the pass.
class SpritePassTest : public CoreTest {
 protected:
  SpritePassTest() {
    scene_ = Block(scene::kSceneStateSize);
    // Storage for eight sprites is reserved up front, because AddSprite writes into it without
    // growing it.
    render::ResizeArray64(ctx(), scene_ + scene::kSceneSprites, 8, 0);
    SceneState* s = state();
    s->spriteLimit = 8;
    s->spriteTextureA = 0x1111;
    s->spriteTextureB = 0x2222;
    for (uint32_t i = 0; i < 3; ++i) s->spriteVertexBuffers[i] = console::GfxCreateBuffer(ctx(), 8 * 112, 0, 0);
    // All ones at the start and all zeros at the end make the packed fade colour 0xFFFFFFFF at
    // full life and 0 at none, with no rounding to allow for.
    for (int lane = 0; lane < 4; ++lane) {
      s->spriteColourStart[lane] = 1.0f;
      s->spriteColourEnd[lane] = 0.0f;
    }
    // The camera at the origin looking down z: R, U, F are the world axes.
    const scene::Mat4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const uint32_t transforms = game() + uint32_t(offsetof(core::Game, transforms));
    // With identity matrices a sprite's corner offsets come out directly in world x and y, so the
    // expected vertices can be worked out by hand.
    scene::StoreMatrix(memory(), transforms + 64 * scene::kCameraView, identity);
    scene::StoreMatrix(memory(), transforms + 64 * scene::kSceneViewProjection, identity);
  }
  SceneState* state() const { return memory().View<SceneState>(scene_); }
  // Fills the slot at the current count and then raises the count. There is no capacity check, so
  // a test may add at most the eight sprites reserved in the constructor.
  void AddSprite(scene::Vec3 p, float life, float size_start, float size_end, float angle, uint32_t light) {
    SceneSprite& s = *memory().View<SceneSprite>(state()->sprites.data + 64 * uint32_t(state()->sprites.count));
    s.position[0] = p.x;
    s.position[1] = p.y;
    s.position[2] = p.z;
    s.life = life;
    s.sizeStart = size_start;
    s.sizeEnd = size_end;
    s.angle = angle;
    s.lightColour = light;
    state()->sprites.count = state()->sprites.count + 1;
  }
  const SceneSpriteVertex& vertex(uint32_t buffer_index, int sprite, int corner) const {
    const uint32_t data = memory().View<console::GfxResource>(state()->spriteVertexBuffers[buffer_index])->data;
    // A sprite takes 112 bytes, four corners of 28. Sprite 1, corner 2 is therefore at 112 + 56 =
    // 168 bytes into the buffer.
    return *memory().View<SceneSpriteVertex>(data + 112 * uint32_t(sprite) + 28 * uint32_t(corner));
  }
  std::vector<std::string> Names(const std::vector<console::GfxCall>& calls) {
    std::vector<std::string> names;
    for (const auto& c : calls) names.push_back(c.name);
    return names;
  }
  uint32_t scene_ = 0;
};

// An empty array ends the pass before its first graphics call, and the buffer index does not
// advance either.
TEST_F(SpritePassTest, WithoutSpritesNothingIsTouched) {
  console::platform().gfx().Clear();
  scene::DrawSceneSpritesPass(ctx(), scene_);
  EXPECT_TRUE(console::platform().gfx().Take().empty());
  EXPECT_EQ(state()->vertexBufferIndex, 0u);
}

TEST_F(SpritePassTest, OneLockOneStreamOneQuadListDrawWithTheLightsAndDepthBackOn) {
  // The two sprites sit at the ends of life, 1 and 0, so each shows one pure size and colour: 2.0
  // and white for the first, 0.5 and zero for the second.
  AddSprite({10, 20, 30}, 1.0f, 2.0f, 0.5f, 0.0f, 0xAABBCCDD);
  AddSprite({0, 0, 0}, 0.0f, 2.0f, 0.5f, 0.0f, 0);
  const uint32_t at = Block(16), colour = Block(16);
  scene::StoreVector(memory(), at, {1, 2, 3});
  scene::StoreVector(memory(), colour, {0.25f, 0.5f, 0.75f});
  scene::AddBurstLight(ctx(), scene_, at, colour, 4.0f);
  state()->useTextureB = 7;
  console::platform().gfx().Clear();
  scene::DrawSceneSpritesPass(ctx(), scene_);
  const auto calls = console::platform().gfx().Take();
  // The order matters as well as the names: depth is switched off first and back on last, and the
  // buffer is unlocked before it is bound as the stream and drawn.
  EXPECT_EQ(Names(calls), (std::vector<std::string>{
                              "GfxSetDepthEnable", "GfxSetDepthWriteEnable", "GfxSetVertexDeclaration",
                              "GfxSetVertexShader", "GfxSetPixelShader", "GfxSetTexture",
                              "GfxSetShaderConstantsF", "GfxSetShaderConstantsF", "GfxSetShaderConstantsF",
                              "GfxSetShaderConstantsF", "GfxLockBufferRange", "GfxUnlockResource",
                              "GfxSetStreamSource", "GfxDrawVerticesB", "GfxSetDepthEnable",
                              "GfxSetDepthWriteEnable"}));
  ASSERT_EQ(calls.size(), 16u);
  EXPECT_EQ(calls[0].ints[1], 0u);
  // Shader set 18 of the table: its three handles, bound in order.
  const render::ShaderSet& set =
      *memory().View<render::ShaderSet>(image::Read(image::kShaderSetTable) + 18 * uint32_t(sizeof(render::ShaderSet)));
  EXPECT_EQ(calls[2].ints[1], uint32_t(set.declaration));
  EXPECT_EQ(calls[3].ints[1], uint32_t(set.vertexShader));
  EXPECT_EQ(calls[4].ints[1], uint32_t(set.pixelShader));
  EXPECT_EQ(calls[5].ints[1], 0u);
  EXPECT_EQ(calls[5].ints[2], 0x2222u);  // any non-zero select byte takes texture B
  EXPECT_EQ(calls[5].ints[3], 0x80000000u);
  // Registers 0..3 the camera, 4 the levels, 8..13 and 16..21 the one light then zeros.
  EXPECT_EQ(calls[6].ints[1], 0u);
  // Four registers of four floats hold one 4 x 4 matrix.
  EXPECT_EQ(calls[6].ints[3], 4u);
  const double a = image::Read(memory(), image::kSpritePassLevel);
  const double b = image::Read(memory(), image::kSpriteEndLevel);
  EXPECT_EQ(calls[7].ints[1], 4u);
  EXPECT_EQ(calls[7].floats, (std::vector<double>{a, a, a, b}));
  // Each block is six registers of four floats, one register per light slot, so 24 values. Unused
  // slots must be sent as zeros, or the shader would keep whatever those registers held before.
  std::vector<double> places(24, 0.0), colours(24, 0.0);
  // The fourth value is one over the light's duration: 1 / 4 = 0.25.
  places[0] = 1, places[1] = 2, places[2] = 3, places[3] = 0.25;
  // The fourth value here is 1, the strength of a light just added.
  colours[0] = 0.25, colours[1] = 0.5, colours[2] = 0.75, colours[3] = 1.0;
  EXPECT_EQ(calls[8].ints[1], 8u);
  EXPECT_EQ(calls[8].floats, places);
  EXPECT_EQ(calls[9].ints[1], 16u);
  EXPECT_EQ(calls[9].floats, colours);
  const uint32_t buffer = state()->spriteVertexBuffers[0];
  EXPECT_EQ(calls[10].ints, (std::vector<uint64_t>{buffer, 0, 0, 0}));
  // The first argument is compared with itself, so only the others are really checked. The 28 is
  // the size of one vertex.
  EXPECT_EQ(calls[12].ints, (std::vector<uint64_t>{calls[12].ints[0], 0, buffer, 0, 28, 1}));
  // Two sprites of four corners give the vertex count of 8, with no index buffer involved.
  EXPECT_EQ(calls[13].ints, (std::vector<uint64_t>{calls[13].ints[0], 13, 0, 8}));
  EXPECT_EQ(calls[14].ints[1], 1u);
  EXPECT_EQ(calls[15].ints[1], 1u);
  // The index moves on after the draw, so the next pass writes to a different buffer from the one
  // just submitted.
  EXPECT_EQ(state()->vertexBufferIndex, 1u);

  // Full life: the start size and colour; corners -(R+U), U-R, R+U, R-U.
  const float corner[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int j = 0; j < 4; ++j) {
    SCOPED_TRACE(j);
    const SceneSpriteVertex& v = vertex(0, 0, j);
    // For corner 0 this is 10 + 2 x -1 = 8, and y is 20 - 2 = 18. The size is the distance from
    // the centre to a side, so the quad is 4 wide.
    EXPECT_FLOAT_EQ(v.x, 10 + 2 * corner[j][0]);
    EXPECT_FLOAT_EQ(v.y, 20 + 2 * corner[j][1]);
    EXPECT_FLOAT_EQ(v.z, 30);
    EXPECT_EQ(v.fadeColour, 0xFFFFFFFFu);
    EXPECT_EQ(v.lightColour, 0xAABBCCDDu);
    EXPECT_EQ(v.u, uv[j][0]);
    EXPECT_EQ(v.v, uv[j][1]);
    // No life left: the end size and colour.
    const SceneSpriteVertex& e = vertex(0, 1, j);
    EXPECT_FLOAT_EQ(e.x, 0.5f * corner[j][0]);
    EXPECT_EQ(e.fadeColour, 0u);
  }
}

// The first sprite is the reference at 0.5. The other two add seven whole periods and take away
// three, so wrapping has to work from above and from below.
TEST_F(SpritePassTest, AnAngleOfManyTurnsDrawsTheQuadOfItsWrappedAngle) {
  const float period = image::Read(memory(), image::kAngleWrapConstants[1]);
  AddSprite({0, 0, 0}, 1.0f, 1.0f, 1.0f, 0.5f, 0);
  AddSprite({0, 0, 0}, 1.0f, 1.0f, 1.0f, 0.5f + 7 * period, 0);
  AddSprite({0, 0, 0}, 1.0f, 1.0f, 1.0f, 0.5f - 3 * period, 0);
  scene::DrawSceneSpritesPass(ctx(), scene_);
  for (int k = 1; k < 3; ++k) {
    for (int j = 0; j < 4; ++j) {
      // The match is near, not exact: adding several periods to a float rounds away some low bits
      // of the 0.5.
      EXPECT_NEAR(vertex(0, k, j).x, vertex(0, 0, j).x, 1e-5) << k << " " << j;
      EXPECT_NEAR(vertex(0, k, j).y, vertex(0, 0, j).y, 1e-5) << k << " " << j;
    }
  }
  // Turned by half a radian about the viewing axis: off the axes, the same size.
  const float x = vertex(0, 0, 2).x, y = vertex(0, 0, 2).y;
  // Corner 2 is (1, 1) before turning, at a squared distance of 2 from the centre, and a rotation
  // keeps that distance.
  EXPECT_NEAR(x * x + y * y, 2.0f, 1e-3);
  // Turned by 0.5, x is cos 0.5 - sin 0.5 = 0.40 or cos 0.5 + sin 0.5 = 1.36, depending on the
  // direction. Both are well away from 1, so a pass that ignored the angle would fail here.
  EXPECT_GT(std::fabs(std::fabs(x) - 1.0f), 0.1f);
}

TEST_F(SpritePassTest, ALockWithoutAnAddressStillUnlocksDrawsAndAdvances) {
  AddSprite({0, 0, 0}, 1.0f, 1.0f, 1.0f, 0.0f, 0);
  // Starting at the last of the three buffers also tests the wrap: the index goes from 2 to 0, not
  // to 3.
  state()->vertexBufferIndex = 2;
  state()->spriteVertexBuffers[2] = 0;  // no buffer: the lock gives no address
  console::platform().gfx().Clear();
  scene::DrawSceneSpritesPass(ctx(), scene_);
  const auto names = Names(console::platform().gfx().Take());
  // The unlock and the draw do not depend on the address. Only the vertex writing can be left out
  // when the lock yields none.
  EXPECT_EQ(std::count(names.begin(), names.end(), "GfxUnlockResource"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "GfxDrawVerticesB"), 1);
  EXPECT_EQ(state()->vertexBufferIndex, 0u);
}

}  // namespace
}  // namespace zt::guest::testing
