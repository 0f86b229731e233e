// The scene shading set-up: the pixel constants it leaves in the shadow
// (c8 and c9 untouched, c13 infinite on an empty range, c32 by the player
// rule), and the samplers, textures, streams and states a scene draw sees.
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "console/gfx/gfx.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/fireworks/burst_dispatch.h"
#include "game/guest/render/scene_shading.h"
#include "game/guest/scene/scene_state.h"
#include "runtime/rex/graphics/graphics_controls.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/scene_passes/scene_render_fixture.h"

namespace zt::guest::testing {
namespace {

using console::RecordedDraw;
using console::RecordedFrame;

// The inputs are numbered by source: the camera position is in the tens, the look direction in the
// twenties, the transform row in the thirties, the flash position in the forties and its colour in
// the fifties. A register filled from the wrong source is therefore recognisable by its value.
class SetUpSceneShadingTest : public SceneRenderTest {
 protected:
  SetUpSceneShadingTest() {
    core::Game& g = G();
    g.cameraIndex = 1;
    g.cameras[1].frame.m[3][0] = 11.0f;
    g.cameras[1].frame.m[3][1] = 12.0f;
    g.cameras[1].frame.m[3][2] = 13.0f;
    g.cameras[1].lookDir = {21.0f, 22.0f, 23.0f};
    g.cameras[0].frame.m[3][0] = -1.0f;  // not the current camera
    for (int c = 0; c < 4; ++c) g.transforms[2].m[3][c] = 31.0f + float(c);
    auto* flash = memory().View<fireworks::BurstFlash>(image::Read(image::kBurstFlash));
    flash->intensity = 0.5f;
    for (int i = 0; i < 3; ++i) {
      flash->position[i] = 41.0f + float(i);
      flash->colour[i] = 51.0f + float(i);
    }
    // This float is expected as the w of c15, next to the three position values, just as `last` is
    // expected as the w of c16.
    memory().Write<float>(image::Read(image::kBurstFlash) + 20, 44.0f);
    flash->last = 54.0f;
    memory().Write<float>(image::Read(image::kOptionEffectLevel), 0.25f);
    memory().Write<float>(image::Read(image::kReflectionPlaneTerm), -3.5f);
    // By default there is no two-player game; a test that needs one calls Options again.
    Options(-1, 0, 0);
  }
  // Pixel registers share one constant array with others in the shadow and start at
  // kPixelConstantBase.
  std::array<float, 4> Pixel(uint32_t reg) const {
    std::array<float, 4> v{};
    for (int i = 0; i < 4; ++i) v[size_t(i)] = shadow().constants[console::kPixelConstantBase + reg][i];
    return v;
  }
  void SetPixel(uint32_t reg, float v) const {
    for (int i = 0; i < 4; ++i) shadow().constants[console::kPixelConstantBase + reg][i] = v;
  }
  void Options(int32_t variant, uint32_t option0, uint32_t option1) {
    memory().View<core::GameSetup>(setup())->twoPlayerVariant = variant;
    options = {option0, option1};
    // The handler takes the option index in r3 and returns the answer in r3. It looks at the
    // options member when it is called, and masks the index to stay within the two entries.
    Record(image::kPlayerOptionByIndexEntry, [this](rex::PPCContext& c) { c.r[3] = options[c.r[3] & 1]; });
  }
  static float K(const rex::Memory& m, const image::Float& f) { return image::Read(m, f); }
  // The table is flat, four floats to a vector: Vector(2) reads entries 8 to 11.
  std::array<float, 4> Vector(size_t v) const {
    std::array<float, 4> out{};
    for (size_t i = 0; i < 4; ++i) out[i] = K(memory(), image::kSceneShadingVectors[4 * v + i]);
    return out;
  }
  // One draw after the set-up, as the scene pass makes them.
  RecordedFrame DrawAfterSetUp(uint32_t view) {
    render::SetUpSceneShading(ctx(), view);
    // The set-up issues no draw of its own, so one is needed for the bound samplers, streams and
    // states to appear in a recorded frame.
    console::GfxDrawIndexedVertices(ctx(), device(), 4, 0, 0, 3);
    return Present();
  }
  std::array<uint32_t, 2> options{};
};

TEST_F(SetUpSceneShadingTest, PixelConstantsInTheShadow) {
  // Marker values that the set-up must leave as they are.
  SetPixel(8, 8.5f);
  SetPixel(9, 9.5f);
  // Cleared just before the call, so that the bits checked at the end are the set-up's own.
  shadow().pixelConstantDirty = 0;
  render::SetUpSceneShading(ctx(), 0);
  const rex::Memory& m = memory();
  const float one = K(m, image::kMeshConstantA), zero = K(m, image::kMeshConstantB);
  const auto value = [&](size_t i) { return Splat(K(m, image::kSceneShadingValues[i])); };
  EXPECT_EQ(Pixel(0), (std::array<float, 4>{11, 12, 13, one})) << "the current camera's position";
  EXPECT_EQ(Pixel(1), Vector(0));
  EXPECT_EQ(Pixel(2), Vector(1));
  EXPECT_EQ(Pixel(3), value(0));
  EXPECT_EQ(Pixel(4), Vector(2));
  EXPECT_EQ(Pixel(5), Vector(3));
  EXPECT_EQ(Pixel(6), value(1));
  EXPECT_EQ(Pixel(7), Vector(4));
  EXPECT_EQ(Pixel(8), Splat(8.5f)) << "c8 is left alone";
  EXPECT_EQ(Pixel(9), Splat(9.5f)) << "c9 is left alone";
  EXPECT_EQ(Pixel(10), value(2));
  EXPECT_EQ(Pixel(11), Splat(0.25f));
  // c12 carries the range start, zero here, which is why c13 below is simply one divided by value
  // 3.
  EXPECT_EQ(Pixel(12), Splat(0.0f));
  EXPECT_EQ(Pixel(13), Splat(one / K(m, image::kSceneShadingValues[3])));
  EXPECT_EQ(Pixel(14), Vector(5));
  EXPECT_EQ(Pixel(15), (std::array<float, 4>{41, 42, 43, 44})) << "the burst position";
  EXPECT_EQ(Pixel(16), (std::array<float, 4>{51, 52, 53, 54})) << "the burst colour";
  EXPECT_EQ(Pixel(17), Splat(0.5f));
  EXPECT_EQ(Pixel(18), Splat(K(m, image::kMeshConstantC)));
  EXPECT_EQ(Pixel(19), (std::array<float, 4>{31, 32, 33, 34}));
  EXPECT_EQ(Pixel(20), (std::array<float, 4>{21, 22, 23, zero}));
  EXPECT_EQ(Pixel(33), Splat(-3.5f)) << "the water height";
  // Blocks 0-5 (c0-c23) and 8 (c32, c33) are marked; c8 and c9's block is
  // marked by c10 and c11.
  uint64_t blocks = 0;
  // Each block is four registers, counted down from the top bit: c0 to c3 are bit 63, and c32 is
  // in block 8, bit 55. The comparison is exact, so blocks 6 and 7, c24 to c31, must stay
  // unmarked.
  for (uint32_t b : {0u, 1u, 2u, 3u, 4u, 5u, 8u}) blocks |= uint64_t(1) << (63 - b);
  EXPECT_EQ(uint64_t(shadow().pixelConstantDirty), blocks);
  // The eye block the water takes is c0.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(m.Read<float>(render::SceneEyePosition() + 4 * i), Pixel(0)[i]);
}

TEST_F(SetUpSceneShadingTest, TheFireworkLightsGoToTheGraphicsLayerWithTheCitysConstants) {
  // The lights are kept in the graphics layer, outside the fixture, so they are reset here and
  // again at the end to keep tests from affecting each other.
  rex::graphics::internal::ResetGraphicsControls();
  const uint32_t scene = Block(sizeof(scene::SceneState));
  G().sceneState = scene;
  scene::SceneState& s = *memory().View<scene::SceneState>(scene);
  s.burstLightCount = 2;
  // Light 1 gets position 100, 101, 102, colour 0.25, 0.5, 0.75 and strength 1 - 0.5 = 0.5, the
  // values checked below.
  for (uint32_t i = 0; i < 2; ++i) {
    for (int k = 0; k < 3; ++k) {
      s.burstLights[i].position[k] = float(100 * i + k);
      s.burstLights[i].colour[k] = 0.25f * float(k + 1);
    }
    s.burstLights[i].strength = 1.0f - 0.5f * float(i);
  }
  // Slot 6 is the matrix expected back as the mirror's view projection, with its sixteen values
  // all different so that a changed order shows.
  SetTransform(6, Counting(70.0f));
  render::SetUpSceneShading(ctx(), 0);
  const rex::graphics::FireworkLights lights = rex::graphics::CurrentFireworkLights();
  const float peak = K(memory(), image::kBurstFlashIntensity);
  // The flash follows the burst lights in the list and so has index 2 here.
  ASSERT_EQ(lights.count, 3u) << "two burst lights and the flash";
  EXPECT_EQ(lights.lights[1].position, (std::array<float, 3>{100, 101, 102}));
  EXPECT_EQ(lights.lights[1].colour, (std::array<float, 3>{0.25f, 0.5f, 0.75f}));
  EXPECT_EQ(lights.lights[1].strength, 0.5f);
  EXPECT_EQ(lights.lights[2].position, (std::array<float, 3>{41, 42, 43})) << "the flash, as c15 has it";
  EXPECT_EQ(lights.lights[2].colour, (std::array<float, 3>{51, 52, 53}));
  // Burst lights pass their strength on unchanged, while the flash's intensity is divided by its
  // peak first.
  EXPECT_FLOAT_EQ(lights.lights[2].strength, 0.5f / peak);
  EXPECT_EQ(lights.full_intensity, peak);
  ASSERT_TRUE(lights.mirror);
  const scene::Mat4 mirror = Counting(70.0f);
  for (int r = 0; r < 4; ++r) {
    // The sixteen values are stored row by row, so row 2, column 1 is element 9.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(lights.mirror_view_projection[size_t(4 * r + c)], mirror.m[r][c]);
  }
  // A flash that has died out is no light.
  memory().View<fireworks::BurstFlash>(image::Read(image::kBurstFlash))->intensity = 0.0f;
  // With both sources gone the second call must publish an empty list, which also shows that a
  // call replaces the earlier lights and does not add to them.
  s.burstLightCount = 0;
  render::SetUpSceneShading(ctx(), 0);
  EXPECT_EQ(rex::graphics::CurrentFireworkLights().count, 0u);
  rex::graphics::internal::ResetGraphicsControls();
}

TEST_F(SetUpSceneShadingTest, EmptyRangeGivesAnInfiniteScale) {
  // The start is made equal to value 3, so the range has no length. The division by zero is
  // expected to come through as positive infinity, with no clamping, while c12 still holds the
  // start.
  memory().Write<float>(image::Read(image::kSceneRangeStart), K(memory(), image::kSceneShadingValues[3]));
  render::SetUpSceneShading(ctx(), 0);
  EXPECT_EQ(Pixel(13), Splat(std::numeric_limits<float>::infinity()));
  EXPECT_EQ(Pixel(12), Splat(K(memory(), image::kSceneShadingValues[3])));
}

// When exactly one option is set, only its lane is kept: d in x for option 0, a in y for option 1,
// with b in the other. Equal options, or no two-player game, give both d and a. The z and w lanes
// are b throughout.
TEST_F(SetUpSceneShadingTest, PlayerRuleOfC32) {
  const rex::Memory& m = memory();
  const float a = K(m, image::kMeshConstantA), b = K(m, image::kMeshConstantB), d = K(m, image::kMeshConstantD);
  struct Case {
    int32_t variant;
    uint32_t o0, o1;
    std::array<float, 4> c32;
    size_t reads;
  };
  // The read counts fit two tests that stop early, first "0 without 1", then "1 without 0".
  // Options 0, 1 take one read for the first and two for the second, 3 in all; options 1, 1 take
  // two for each, 4 in all. Options 1, 0 settle it after two.
  const Case cases[] = {
      {-1, 1, 0, {d, a, b, b}, 0},  // no two-player game: options not read
      {0, 1, 0, {d, b, b, b}, 2},
      {0, 0, 1, {b, a, b, b}, 3},
      {2, 1, 1, {d, a, b, b}, 4},
      {2, 0, 0, {d, a, b, b}, 2},
  };
  for (const Case& c : cases) {
    Options(c.variant, c.o0, c.o1);
    // The count of option reads is checked per case, so the calls of the case before must be gone.
    log.Clear();
    render::SetUpSceneShading(ctx(), 0);
    EXPECT_EQ(Pixel(32), c.c32) << c.variant << " " << c.o0 << c.o1;
    EXPECT_EQ(log.count("PlayerOptionByIndex"), c.reads) << c.variant << " " << c.o0 << c.o1;
  }
}

TEST_F(SetUpSceneShadingTest, StateADrawSees) {
  // The main view comes last, so the shadow checks after the loop see what view 0 left. Among the
  // states checked here, the cull mode is the one that differs between the views.
  for (uint32_t view : {1u, 0u}) {
    const RecordedFrame f = DrawAfterSetUp(view);
    ASSERT_EQ(f.draws.size(), 1u);
    const RecordedDraw& d = f.draws[0];
    EXPECT_EQ(d.State(console::kRsCullMode), view == 0 ? 6u : 2u);
    EXPECT_EQ(d.State(console::kRsAlphaTestEnable), 0u);
    EXPECT_EQ(d.State(console::kRsAlphaFunc), 6u);
    EXPECT_EQ(d.State(console::kRsAlphaRef), 128u);
    EXPECT_EQ(d.State(console::kRsBlendControl), 0x00010001u);
    EXPECT_EQ(d.State(console::kRsStencilEnable), 1u);
    EXPECT_EQ(d.State(console::kRsStencilFunc), 7u);
    EXPECT_EQ(d.State(console::kRsStencilRef), 0u);
    EXPECT_EQ(d.State(console::kRsStencilPassOp), 2u);
    EXPECT_EQ(d.Bound(rex::graphics::BindSlot::kVertexStream).address, vertexBuffer);
    EXPECT_EQ(d.stream_stride, 20u);
    EXPECT_EQ(d.Bound(rex::graphics::BindSlot::kIndexBuffer).address, indexBuffer);
    struct Sampler {
      uint32_t s, texture, address, mip;
    };
    // A mip value of 0 means that the mip filter is not checked for that sampler, not that 0 is
    // expected.
    const Sampler samplers[] = {
        {1, targets().mainColour, 2, 1},
        {2, targets().glowTexture, 2, 1},  // the colour history's current entry
        {5, targets().mainDepth, 2, 0},
        {6, targets().reflectionDepth, 2, 1},
    };
    for (const Sampler& s : samplers) {
      const console::RecordedSampler* r = d.Sampler(s.s);
      // An unbound sampler comes back as null, so this must stop the test before the pointer is
      // used.
      ASSERT_NE(r, nullptr) << s.s;
      EXPECT_EQ(r->texture.address, s.texture) << s.s;
      EXPECT_EQ(r->AddressU(), s.address) << s.s;
      EXPECT_EQ(r->AddressV(), s.address) << s.s;
      if (s.mip != 0) {
        EXPECT_EQ(r->MipFilter(), s.mip) << s.s;
      }
    }
    EXPECT_EQ(d.Sampler(5)->MinFilter(), 0u) << "sampler 5 point-filtered";
  }
  // Shader set 0 is bound once by each of the two set-up calls.
  EXPECT_EQ(ShaderSetsBound(), (std::vector<uint32_t>{0, 0}));
  // Sampler 0: wrapping, mip filter 1, states E, A and B with 4 after the
  // common filters.
  const console::GfxFetchConstant& f0 = shadow().fetch[0];
  // Read from the shadow's fetch constant by shifting and masking: three bits for an address mode,
  // two for a filter, four for the anisotropy.
  EXPECT_EQ((uint32_t(f0.words[0]) >> console::kAddressUShift) & 7, 0u);
  EXPECT_EQ((uint32_t(f0.words[3]) >> console::kMipFilterShift) & 3, 1u);
  EXPECT_EQ((uint32_t(f0.words[3]) >> console::kMinFilterShift) & 3, 2u);
  EXPECT_EQ((uint32_t(f0.words[3]) >> console::kMagFilterShift) & 3, 2u);
  EXPECT_EQ((uint32_t(f0.words[3]) >> console::kAnisoShift) & 15, 4u);
  // The word holds the float's bit pattern, so the expected value is reinterpreted and not
  // converted to an integer.
  EXPECT_EQ(uint32_t(f0.words[4]), std::bit_cast<uint32_t>(K(memory(), image::kSceneSamplerFValue)));
}

}  // namespace
}  // namespace zt::guest::testing
