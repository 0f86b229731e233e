// The scene pre-pass: only kind-0 batches, their textures and the
// fallback, the backdrop's world matrix following the camera's x and z,
// the point field in the main view only, and the states each view leaves.
#include <vector>

#include "game/guest/render/renderer_startup.h"
#include "game/guest/render/scene_prepass.h"
#include "game/guest/render/screen_passes.h"
#include "tests/guest/scene_passes/water_pass_fixture.h"

namespace zt::guest::testing {
namespace {

using scene::Mat4;

// Each test calls DrawScenePrePass and then checks two things: the draws that Present() hands
// back, and the render state the pass leaves in the shadow once its last draw is done.
class ScenePrePassTest : public WaterPassTest {
 protected:
  ScenePrePassTest() {
    // The three matrices differ so that a wrong slot shows up in the expected products. The
    // reflection view is also antisymmetric off the diagonal: row 0, column 1 is -0.25 and row 1,
    // column 0 is 0.25, so swapping rows and columns changes the result.
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        G()->transforms[3].m[r][c] = r == c ? 2.0f : 0.0f;                   // P
        G()->transforms[4].m[r][c] = r == c ? 1.0f : float(r + c) * 0.5f;    // V main
        G()->transforms[5].m[r][c] = r == c ? -1.0f : float(r - c) * 0.25f;  // V reflection
      }
    }
    SetGlobalFloat(image::kOptionEffectLevel, 0.5f);
    G()->songTime = 12.5f;
    // The fallback, the sampler 4 texture, the point texture and the scene's own texture are four
    // different targets, so each address checked later can come from one source alone.
    SetGlobal(image::kFallbackMeshTextureGlobal, targets().blurTexture);
    SetGlobal(image::kScenePassTextureGlobal, targets().glowTexture);
    SetGlobal(image::kPointFieldTextureGlobal, targets().spriteTexture);
    const uint32_t points = console::GfxCreateBuffer(ctx(), render::kPointFieldBytes, 0, 0);
    SetGlobal(image::kPointFieldBufferGlobal, points);
    // Entry 1 is zero, which is what sends the batch using it to the fallback texture.
    SetSceneTextures({targets().flashTexture, 0});
    // Read against the expected ranges, the values are kind, first triangle, triangle count and
    // texture index. {0, 2, 2, 1} becomes start 2 * 3 = 6, count 2 * 3 = 6 and texture entry 1.
    // The kinds 3, 5 and 1 sit between the kind-0 batches, so a pass that stopped at the first
    // other kind would fail.
    SetBatches({{0, 0, 1, 0}, {3}, {0, 2, 2, 1}, {5}, {0, 3, 0, 0}, {1}});
  }
  void SetCameraPosition(float x, float y, float z) {
    Camera().frame.m[3][0] = x;
    Camera().frame.m[3][1] = y;
    Camera().frame.m[3][2] = z;
  }
  Mat4 T(int i) const { return scene::Load(G()->transforms[i]); }
  // Vertex register j of a draw as column j of `m`.
  void ExpectColumns(const console::RecordedFrame& f, const console::RecordedDraw& d, uint32_t first, const Mat4& m) {
    // The translation, row 3 of the matrix, ends up in the w of each register: a world x of 10 is
    // the w of the first one.
    for (uint32_t j = 0; j < 4; ++j) {
      EXPECT_EQ(Reg(f, d, 0, first + j), (std::array<float, 4>{m.m[0][j], m.m[1][j], m.m[2][j], m.m[3][j]}))
          << "c" << first + j;
    }
  }
};

TEST_F(ScenePrePassTest, OnlyKindZeroBatchesWithTheirTexturesOrTheFallback) {
  for (uint8_t wireframe : {0, 1}) {
    SCOPED_TRACE(int(wireframe));
    memory().View<render::RenderDevice>(image::Read(image::kRenderDeviceGlobal))->wireframe = wireframe;
    render::DrawScenePrePass(ctx(), 1);
    const console::RecordedFrame f = Present();
    ASSERT_EQ(f.draws.size(), 3u);
    const uint32_t fallback = targets().blurTexture;
    // With the wireframe flag set, even the batches that have a texture of their own get the
    // fallback.
    const std::vector<uint32_t> textures =
        wireframe ? std::vector<uint32_t>{fallback, fallback, fallback}
                  : std::vector<uint32_t>{targets().flashTexture, fallback, targets().flashTexture};
    const std::vector<std::pair<uint32_t, uint32_t>> ranges{{0, 3}, {6, 6}, {9, 0}};
    for (size_t i = 0; i < 3; ++i) {
      const console::RecordedDraw& d = f.draws[i];
      EXPECT_EQ(d.Sampler(0)->texture.address, textures[i]) << i;
      EXPECT_EQ(std::make_pair(d.draw.start, d.draw.count), ranges[i]) << "a batch of no triangles is drawn too";
      EXPECT_EQ(d.Sampler(4)->texture.address, targets().glowTexture);
      EXPECT_EQ(d.State(console::kRsCullMode), 0u);
      EXPECT_EQ(d.State(console::kRsDepthWriteEnable), 0u);
      EXPECT_EQ(d.State(console::kRsBlendControl), 0x00010001u);
      EXPECT_EQ(d.stream_stride, 20u);
      EXPECT_EQ(Reg(f, d, 1, 11), Splat(0.5f));
      EXPECT_EQ(Reg(f, d, 1, 33), Splat(12.5f)) << "the music time";
    }
  }
  // One bind for each of the two calls, not one for each batch. The call log is not cleared
  // between the two rounds, so both appear here.
  EXPECT_EQ(ShaderSetsBound(), (std::vector<uint32_t>{9, 9}));
}

TEST_F(ScenePrePassTest, TheBackdropFollowsTheCameraInXAndZButNotInHeight) {
  const float s = image::Read(memory(), image::kBackdropScale);
  Mat4 w = scene::Identity({});
  w.m[0][0] = w.m[1][1] = w.m[2][2] = s;
  // The translation's y stays at the identity's zero; the two camera heights below must both give
  // this same matrix.
  w.m[3][0] = 10.0f;
  w.m[3][2] = 30.0f;
  for (float height : {20.0f, -400.0f}) {
    SCOPED_TRACE(height);
    SetCameraPosition(10.0f, height, 30.0f);
    for (uint32_t view : {1u, 0u}) {
      render::DrawScenePrePass(ctx(), view);
      const console::RecordedFrame f = Present();
      ASSERT_FALSE(f.draws.empty());
      // The world matrix is shared by both views; the view matrix alone changes, slot 4 for the
      // main view and slot 5 for the reflection.
      const Mat4 v = T(view == 0 ? 4 : 5);
      ExpectColumns(f, f.draws[0], 0, scene::Multiply4x4(scene::Multiply4x4(w, v), T(3)));
      ExpectColumns(f, f.draws[0], 4, w);
    }
  }
}

TEST_F(ScenePrePassTest, ThePointFieldOnlyInTheMainView) {
  render::DrawScenePrePass(ctx(), 1);
  EXPECT_TRUE(CallsOf("GfxDrawVerticesB").empty());
  EXPECT_EQ(Present().draws.size(), 3u) << "the reflection gets the backdrop alone";
  // Without this the list of bound shader sets would still hold the reflection's 9 ahead of the
  // main view's pair.
  ClearCalls();
  render::DrawScenePrePass(ctx(), 0);
  EXPECT_EQ(ShaderSetsBound(), (std::vector<uint32_t>{9, 10}));
  const console::RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), 4u);
  // The three backdrop batches come first, so the point field is the fourth draw.
  const console::RecordedDraw& d = f.draws[3];
  EXPECT_EQ(d.draw.primitive, 1u);
  EXPECT_EQ(d.draw.start, 0u);
  EXPECT_EQ(d.draw.count, render::kPointFieldPoints);
  EXPECT_EQ(d.Bound(rex::graphics::BindSlot::kVertexStream).address,
            memory().Read<uint32_t>(image::Read(image::kPointFieldBufferGlobal)));
  EXPECT_EQ(d.stream_stride, 32u);
  EXPECT_EQ(d.Sampler(0)->texture.address, targets().spriteTexture);
  EXPECT_EQ(d.Sampler(4), nullptr) << "the backdrop's sampler 4 is emptied";
  EXPECT_EQ(d.State(console::kRsBlendControl), 0x01010101u);
  EXPECT_EQ(d.State(console::kRsPointSprite), 1u);
  EXPECT_EQ(d.State(console::kRsCullMode), 0u);
  EXPECT_EQ(d.State(console::kRsDepthWriteEnable), 0u);
  EXPECT_EQ(Reg(f, d, 0, 11), Splat(0.5f));
  // The points have no world matrix: registers 0 to 3 hold view times projection directly.
  ExpectColumns(f, d, 0, scene::Multiply4x4(T(4), T(3)));
}

TEST_F(ScenePrePassTest, EachViewLeavesDepthWritesOnAndItsCullMode) {
  // What remains depends on which part ran last. View 1 ends with the backdrop, so the scene's
  // vertex buffer and the backdrop's blend stay; view 0 ends with the point field, so its buffer
  // and blend stay.
  struct Case {
    uint32_t view;
    uint32_t cull;
    uint32_t blend;
    uint32_t stream;
  };
  // The inner read gives the address of the global, the outer one the buffer address stored in it.
  const uint32_t points = memory().Read<uint32_t>(image::Read(image::kPointFieldBufferGlobal));
  for (const Case& c : {Case{1, 2, 0x00010001, S().vertexBuffer}, Case{0, 6, 0x01010101, points}}) {
    SCOPED_TRACE(c.view);
    // Clamping is set beforehand so that the zero address modes checked below must have been
    // written by the pass.
    render::WriteSamplerAddress(memory(), device(), 0, render::kAddressClamp);
    render::DrawScenePrePass(ctx(), c.view);
    // These come from the shadow because they are set after the last draw; the draws themselves
    // ran with culling and depth writes at 0.
    EXPECT_EQ(shadow().renderState[console::kRsCullMode], c.cull);
    EXPECT_EQ(shadow().renderState[console::kRsDepthWriteEnable], 1u);
    EXPECT_EQ(shadow().renderState[console::kRsPointSprite], 0u);
    EXPECT_EQ(shadow().renderState[console::kRsBlendControl], c.blend);
    EXPECT_EQ((uint32_t(shadow().fetch[0].words[0]) >> console::kAddressUShift) & 7, 0u);
    EXPECT_EQ((uint32_t(shadow().fetch[0].words[0]) >> console::kAddressVShift) & 7, 0u);
    // The second integer is taken as the sampler index: the last texture call is for sampler 0
    // after the points and for sampler 4 after the backdrop.
    EXPECT_EQ(CallsOf("GfxSetTexture").back().ints[1], c.view == 0 ? 0u : 4u);
    const console::RecordedFrame f = Present();
    ASSERT_FALSE(f.draws.empty());
    EXPECT_EQ(f.draws.back().Bound(rex::graphics::BindSlot::kVertexStream).address, c.stream);
    ClearCalls();
  }
}

TEST_F(ScenePrePassTest, NoSceneDrawsOnlyThePointField) {
  // The batch records stay in memory; a count of zero is enough to skip them, and the point field
  // does not depend on it.
  S().drawCount = 0;
  render::DrawScenePrePass(ctx(), 0);
  const console::RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), 1u);
  EXPECT_EQ(f.draws[0].draw.count, render::kPointFieldPoints);
}

}  // namespace
}  // namespace zt::guest::testing
