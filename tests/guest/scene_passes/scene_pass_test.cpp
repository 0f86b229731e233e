// The main scene pass over small synthetic scenes: which batches each view
// draws and in what order (the call log), the state each draw saw (the
// recorder), the depth keys, the texture rule and the pass's own frame of
// constants and restored states.
//
// The scene's camera: both views' view matrices are the identity and the
// projection is diag(1, 1, 1, 10000), so the view-projection's planes keep
// |x|, |y| <= 10000 and 0 <= z <= 10000, and a batch's clip depth is its
// box centre's z.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "console/gfx/gfx.h"
#include "game/guest/core/game.h"
#include "game/guest/render/frame_helpers.h"
#include "game/guest/render/prerender_views.h"
#include "game/guest/render/scene_data.h"
#include "game/guest/render/scene_pass.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"
#include "tests/guest/frame_passes/render_fixture.h"

namespace zt::guest::testing {
namespace {

using console::GfxCall;
using render::SceneDraw;

constexpr float kFar = 10000.0f;
constexpr uint32_t kTextureFormat = 0x18280186;

struct Batch {
  uint32_t kind;
  float zMin, zMax;
  uint32_t texture = 0;  // index into the scene's texture table
  float xMin = -1.0f, xMax = 1.0f;
};

class ScenePassTest : public RenderTest {
 protected:
  ScenePassTest() {
    core::Game* g = memory().View<core::Game>(game());
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        const float d = r == c ? 1.0f : 0.0f;
        g->transforms[3].m[r][c] = r == 3 && c == 3 ? kFar : d;
        g->transforms[4].m[r][c] = d;
        g->transforms[5].m[r][c] = d;
      }
    }
    for (uint32_t& t : textures) t = console::GfxCreateTexture(ctx(), 4, 4, 1, 1, 0, kTextureFormat, 0, 3);
    fallback = console::GfxCreateTexture(ctx(), 4, 4, 1, 1, 0, kTextureFormat, 0, 3);
    memory().Write<uint32_t>(image::Read(image::kFallbackMeshTextureGlobal), fallback);
    table = Block(4 * 4);
    for (uint32_t i = 0; i < 3; ++i) memory().Write<uint32_t>(table + 4 * i, textures[i]);  // entry 3 stays 0
    memory().Write<uint32_t>(image::Read(image::kSceneTexturesGlobal), table);
    // The pre-render tables' transposed products: A holds 800 + n, B 900 + n.
    for (const auto* target : {&image::kPrerenderTargetA, &image::kPrerenderTargetB}) {
      auto* t = memory().View<render::PrerenderTarget>(image::Read(*target));
      const float base = target == &image::kPrerenderTargetA ? 800.0f : 900.0f;
      for (int n = 0; n < 16; ++n) t->viewProjectionT.m[n / 4][n % 4] = base + float(n);
      t->texture = textures[2];
    }
  }

  // Lays the scene's draws; draw i's first triangle is 100 + 10 i, its
  // triangle count i + 1.
  void Scene(const std::vector<Batch>& batches) {
    const uint32_t draws = Block(uint32_t(batches.size() * sizeof(SceneDraw)) + 16);
    for (size_t i = 0; i < batches.size(); ++i) {
      SceneDraw* d = memory().View<SceneDraw>(draws + uint32_t(i * sizeof(SceneDraw)));
      const Batch& b = batches[i];
      d->kind = b.kind;
      const float lo[4] = {b.xMin, -1.0f, b.zMin, 1.0f}, hi[4] = {b.xMax, 1.0f, b.zMax, 1.0f};
      for (int c = 0; c < 4; ++c) {
        d->boundsMin[c] = lo[c];
        d->boundsMax[c] = hi[c];
      }
      d->textureIndex = b.texture;
      d->firstTriangle = 100 + 10 * uint32_t(i);
      d->triangleCount = uint32_t(i) + 1;
    }
    render::SceneData* s = render::Scene(memory());
    s->draws = draws;
    s->drawCount = uint32_t(batches.size());
  }

  void Draw(uint32_t view) {
    ClearCalls();
    render::DrawScene(ctx(), view);
  }

  // The pass's own stretch of calls: from its c0-c3 upload (two before its
  // c8-c11 upload, which only this pass makes) to the sampler restore.
  struct Span {
    size_t begin = 0, end = 0;
  };
  static Span SectionOf(const std::vector<GfxCall>& calls) {
    Span s;
    for (size_t i = 2; i < calls.size(); ++i) {
      if (calls[i].name == "GfxSetShaderConstantsF" && calls[i].ints[1] == 8) {
        s.begin = i - 2;
        break;
      }
    }
    for (s.end = s.begin; s.end < calls.size() && calls[s.end].name != "GfxSetSamplerStateA";) ++s.end;
    return s;
  }
  std::vector<GfxCall> Section() const {
    const std::vector<GfxCall> calls = Calls();
    const Span s = SectionOf(calls);
    return {calls.begin() + long(s.begin), calls.begin() + long(s.end)};
  }
  struct Drawn {
    uint32_t batch;
    uint32_t set;
    bool operator==(const Drawn&) const = default;
  };
  std::vector<Drawn> DrawnBatches() const {
    std::vector<Drawn> out;
    uint32_t set = 0xFFFF;
    for (const GfxCall& c : Section()) {
      if (c.name == "GfxSetPixelShader") set = uint32_t(c.ints[1] - 0xF000);
      if (c.name == "GfxDrawIndexedVertices") out.push_back({uint32_t(c.ints[3] / 3 - 100) / 10, set});
    }
    return out;
  }
  std::vector<uint32_t> Order() const {
    std::vector<uint32_t> out;
    for (const Drawn& d : DrawnBatches()) out.push_back(d.batch);
    return out;
  }
  static std::vector<std::string> NamesOf(const std::vector<GfxCall>& calls) {
    std::vector<std::string> out;
    for (const GfxCall& c : calls) out.push_back(c.name);
    return out;
  }
  // The recorder's draw of batch i.
  static const console::RecordedDraw* DrawOf(const console::RecordedFrame& f, uint32_t i) {
    for (const console::RecordedDraw& d : f.draws) {
      if (d.draw.kind == rex::graphics::DrawKind::kIndexed && d.draw.start == 3 * (100 + 10 * i)) return &d;
    }
    return nullptr;
  }
  float C() { return image::Read(memory(), image::kMeshConstantC); }
  float B() { return image::Read(memory(), image::kMeshConstantB); }

  std::array<uint32_t, 3> textures{};
  uint32_t fallback = 0;
  uint32_t table = 0;
};

// The depth key: t = fma(z, scale, offset) x range, truncated toward zero
// and saturated to 64 bits, its low 32 bits; NaN gives 0.
TEST(SceneDepthKey, SaturatesAndKeepsTheLowBits) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    float z, scale, offset, range;
    uint32_t key;
  };
  const Case cases[] = {
      {-1.5f, 1.0f, 0.5f, 1.0f, 0xFFFFFFFFu},           // t = -1: drawn last
      {0.0f, 1.0f, 0.0f, 1.0f, 0u},                     // t = 0
      {nan, 1.0f, 0.5f, 1.0f, 0u},                      // NaN: the most negative value, key 0
      {2.9f, 1.0f, 0.0f, 1.0f, 2u},                     // toward zero
      {-2.9f, 1.0f, 0.0f, 1.0f, 0xFFFFFFFEu},           // -2
      {4294967296.0f, 1.0f, 0.0f, 1.0f, 0u},            // 2^32: only the low bits stay
      {1.0f, 1.0f, 0.0f, 4294967808.0f, 512u},          // 2^32 + 512
      {1.0e30f, 1.0f, 0.0f, 1.0f, 0xFFFFFFFFu},         // saturates to 2^63 - 1
      {-1.0e30f, 1.0f, 0.0f, 1.0f, 0u},                 // saturates to -2^63
      {inf, 1.0f, 0.0f, 1.0f, 0xFFFFFFFFu},
      {-inf, 1.0f, 0.0f, 1.0f, 0u},
      {9.2233720e18f, 1.0f, 0.0f, 1.0f, 0xFFFFFFFFu},   // rounds to 2^63: saturates
      {-9.2233720e18f, 1.0f, 0.0f, 1.0f, 0u},           // exactly -2^63
      // One fused multiply-add: (1 + 2^-12)^2 - (1 + 2^-11) is 2^-24, not 0.
      {1.0f + 0x1p-12f, 1.0f + 0x1p-12f, -(1.0f + 0x1p-11f), 0x1p30f, 64u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render::SceneDepthKey(c.z, c.scale, c.offset, c.range), c.key) << c.z << " x " << c.range;
  }
}

// The single rounding of a x b + c against the library's fma, bit for bit:
// a double sum on a midpoint between two singles (where rounding it again
// would go the wrong way), zeros, subnormals, infinities and NaN, and
// random operands over a wide range of exponents.
TEST(FusedMultiplyAdd, RoundsOnceLikeTheLibrary) {
  auto same = [](float a, float b, float c) {
    const float got = render::FusedMultiplyAdd(a, b, c), want = std::fma(a, b, c);
    return std::isnan(want) ? std::isnan(got) : std::bit_cast<uint32_t>(got) == std::bit_cast<uint32_t>(want);
  };
  // 2^26 (1 - 2^-22) x 3 (1 + 2^-22) + 2^50 is 2^50 + 3 x 2^26 - 3 x 2^-18: its
  // double is the midpoint 2^50 + 3 x 2^26, which rounds to even (2^50 + 2^28);
  // the exact value rounds down to 2^50 + 2^27.
  const float a = 0x1p26f * (1.0f - 0x1p-22f), b = 3.0f * (1.0f + 0x1p-22f), c = 0x1p50f;
  ASSERT_EQ(float(double(a) * double(b) + double(c)), 0x1p50f + 0x1p28f);
  EXPECT_EQ(render::FusedMultiplyAdd(a, b, c), 0x1p50f + 0x1p27f);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 0x1p-140f, -0x1p-130f, 0x1p-126f, 0x1p100f, inf, -inf, nan,
                            std::numeric_limits<float>::max()};
  for (float x : specials) {
    for (float y : specials) {
      for (float z : specials) EXPECT_TRUE(same(x, y, z)) << x << " " << y << " " << z;
    }
  }
  std::mt19937 random(11);
  std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
  std::uniform_int_distribution<int> exponent(-70, 70), sign(0, 1);
  auto value = [&] { return std::ldexp(mantissa(random), exponent(random)) * (sign(random) != 0 ? -1.0f : 1.0f); };
  int failures = 0;
  for (int i = 0; i < 200000 && failures < 5; ++i) {
    const float x = value(), y = value(), z = value();
    if (!same(x, y, z)) {
      ++failures;
      ADD_FAILURE() << x << " x " << y << " + " << z;
    }
  }
}

// Every kind in both views: kinds 0, 7, 8 and 9 never, 2 and 5 not in the
// reflection; the sorted kinds nearest first, then kind 1; the state each
// draw saw; nothing kept after the call.
TEST_F(ScenePassTest, EveryKindInBothViews) {
  std::vector<Batch> scene;
  for (uint32_t kind = 0; kind < 10; ++kind) {
    const float z = 100.0f * float(10 - kind);  // kind 6 nearest
    scene.push_back({kind, z - 1.0f, z + 1.0f, kind % 3});
  }
  Scene(scene);
  const float c = C(), b = B();
  struct Expect {
    uint32_t batch, set, alphaTest, cull, blend;
    float c18;
  };
  for (uint32_t view : {1u, 0u}) {
    SCOPED_TRACE(view);
    const uint64_t blocks = memory().heap().live_blocks();
    Draw(view);
    const uint32_t cull = view == 0 ? 6 : 2, opaque = view == 0 ? 0 : 2, ground = view == 0 ? 1 : 2;
    std::vector<Expect> expected;
    if (view == 0) expected.push_back({6, 16, 1, 0, 0x00000001, c});
    if (view == 0) expected.push_back({5, 16, 1, 0, 0x00000001, c});
    if (view != 0) expected.push_back({6, 16, 1, 0, 0x00000001, c});
    expected.push_back({4, opaque, 0, cull, render::kBlendOpaque, b});
    expected.push_back({3, opaque, 0, cull, render::kBlendOpaque, c});
    if (view == 0) expected.push_back({2, opaque, 0, cull, render::kBlendOpaque, c});
    expected.push_back({1, ground, 0, cull, render::kBlendOpaque, c});
    std::vector<Drawn> want;
    for (const Expect& e : expected) want.push_back({e.batch, e.set});
    EXPECT_EQ(DrawnBatches(), want);
    EXPECT_EQ(memory().heap().live_blocks(), blocks) << "the item array and the scratch are released";

    const console::RecordedFrame f = Present();
    for (const Expect& e : expected) {
      SCOPED_TRACE(e.batch);
      const console::RecordedDraw* d = DrawOf(f, e.batch);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->draw.primitive, 4u);
      EXPECT_EQ(d->draw.count, 3 * (e.batch + 1));
      EXPECT_EQ(d->State(console::kRsAlphaTestEnable), e.alphaTest);
      EXPECT_EQ(d->State(console::kRsCullMode), e.cull);
      EXPECT_EQ(d->State(console::kRsBlendControl), e.blend);
      EXPECT_EQ(f.Constant(*d, 1, 18), Splat(e.c18));
      ASSERT_NE(d->Sampler(0), nullptr);
      EXPECT_EQ(d->Sampler(0)->texture.address, textures[e.batch % 3]);
    }
  }
}

// Keys order the draws: equal keys in the scene's order whatever their
// kind, a product of -1 (key 0xFFFFFFFF) last and a NaN product (key 0)
// first.
TEST_F(ScenePassTest, KeysOrderTheDraws) {
  // Centre z -(2048 + 2^-12): (z / 4096 + 0.5) is -2^-24, times 2^24 is -1.
  // The box reaches well past the near plane, so it is drawn.
  const Batch minus_one{3, -8192.0009765625f, 4096.00048828125f};
  const float inf = std::numeric_limits<float>::infinity();
  const Batch not_a_number{4, -inf, inf};  // centre z NaN: never culled
  Scene({minus_one, {3, 299, 301}, {4, 299, 301}, not_a_number, {3, 299, 301}, {3, 99, 101}});
  Draw(0);
  EXPECT_EQ(Order(), (std::vector<uint32_t>{3, 5, 1, 2, 4, 0}));
}

// Culling by the box: wholly outside a plane is skipped, straddling one is
// drawn, for the sorted kinds and kind 1 alike.
TEST_F(ScenePassTest, OnlyBoxesWhollyOutsideAreSkipped) {
  Batch outside_far{3, 10001, 10003}, straddles_right{3, 50, 52, 0, 9990, 10010};
  Batch outside_right{1, 50, 52, 0, 10001, 10010}, straddles_near{1, -5, 5};
  Batch behind_near{5, -3, -1};
  Scene({outside_far, straddles_right, outside_right, straddles_near, behind_near});
  Draw(0);
  EXPECT_EQ(Order(), (std::vector<uint32_t>{1, 3}));
}

// The texture rule: the fallback with the wireframe byte set, for an empty
// table entry, and for a scene without a texture table.
TEST_F(ScenePassTest, FallbackTexture) {
  Scene({{3, 10, 11, 0}, {4, 20, 21, 3}, {1, 30, 31, 1}});
  auto bound = [&] {
    const console::RecordedFrame f = Present();
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < 3; ++i) out.push_back(DrawOf(f, i)->Sampler(0)->texture.address);
    return out;
  };
  Draw(0);
  EXPECT_EQ(bound(), (std::vector<uint32_t>{textures[0], fallback, textures[1]}));
  memory().View<render::RenderDevice>(render::RenderDeviceAddress())->wireframe = 1;
  Draw(0);
  EXPECT_EQ(bound(), (std::vector<uint32_t>{fallback, fallback, fallback}));
  memory().View<render::RenderDevice>(render::RenderDeviceAddress())->wireframe = 0;
  memory().Write<uint32_t>(image::Read(image::kSceneTexturesGlobal), 0);
  Draw(0);
  EXPECT_EQ(bound(), (std::vector<uint32_t>{fallback, fallback, fallback}));
}

// One eye for the batches' c0 and the water: the current camera's position
// and one, camera 0 while the camera index is out of range; c20 from the
// same camera.
TEST_F(ScenePassTest, TheBatchesAndTheWaterTakeTheEyeOfTheGuardedCamera) {
  core::Game* g = memory().View<core::Game>(game());
  for (uint32_t c = 0; c < 2; ++c) {
    for (int i = 0; i < 3; ++i) g->cameras[c].frame.m[3][i] = float(10 * c + uint32_t(i) + 1);
    g->cameras[c].lookDir = {float(20 + c), float(30 + c), float(40 + c)};
  }
  memory().Write<uint8_t>(image::kWaterSurfaceEnabledByte, 1);
  Scene({{3, 10, 11}});
  const float one = image::Read(memory(), image::kMeshConstantA);
  struct Case {
    uint32_t index, camera;
  } cases[] = {{1, 1}, {0, 0}, {2, 0}, {0xFFFFFFFFu, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    g->cameraIndex = c.index;
    Draw(0);
    const console::RecordedFrame f = Present();
    const console::RecordedDraw* d = DrawOf(f, 0);
    ASSERT_NE(d, nullptr);
    const float base = float(10 * c.camera);
    const std::array<float, 4> eye = {base + 1, base + 2, base + 3, one};
    EXPECT_EQ(f.Constant(*d, 1, 0), eye);
    EXPECT_EQ(f.Constant(*d, 1, 20)[0], float(20 + c.camera));
    // The water comes last and leaves its eye in c0.
    std::array<float, 4> water{};
    for (int i = 0; i < 4; ++i) water[size_t(i)] = shadow().constants[console::kPixelConstantBase][i];
    EXPECT_EQ(water, eye);
  }
}

// The first sorted batch of kind 3 changes no state, nor does a batch of
// the current kind; one of kind 5 switches the alpha test on, culling off,
// c18 and the blend class.
TEST_F(ScenePassTest, StateChangesOnlyWithTheKind) {
  const std::vector<std::string> bind = {"GfxSetVertexDeclaration", "GfxSetVertexShader", "GfxSetPixelShader"};
  auto sorted_part = [&] {
    // After the c12-c15 upload up to the restore that follows the sorted draws.
    std::vector<GfxCall> calls = Section();
    std::vector<GfxCall> out;
    bool in = false;
    for (const GfxCall& c : calls) {
      if (in && c.name == "GfxSetTexture" && c.ints[1] == 6) break;
      if (in) out.push_back(c);
      if (c.name == "GfxSetShaderConstantsF" && c.ints[1] == 12) in = true;
    }
    return out;
  };
  Scene({{3, 10, 11}, {3, 20, 21}});
  Draw(0);
  std::vector<std::string> want = bind;
  for (const char* n : {"GfxSetTexture", "GfxDrawIndexedVertices", "GfxSetTexture", "GfxDrawIndexedVertices",
                        "GfxSetAlphaTestEnable", "GfxSetCullMode"}) {
    want.push_back(n);
  }
  EXPECT_EQ(NamesOf(sorted_part()), want);
  Present();

  Scene({{5, 10, 11}, {5, 20, 21}});
  Draw(0);
  const std::vector<GfxCall> calls = sorted_part();
  want = bind;
  for (const char* n : {"GfxSetAlphaTestEnable", "GfxSetCullMode", "GfxSetBlendControl"}) want.push_back(n);
  want.insert(want.end(), bind.begin(), bind.end());
  for (const char* n : {"GfxSetTexture", "GfxDrawIndexedVertices", "GfxSetTexture", "GfxDrawIndexedVertices",
                        "GfxSetAlphaTestEnable", "GfxSetCullMode"}) {
    want.push_back(n);
  }
  ASSERT_EQ(NamesOf(calls), want);
  EXPECT_EQ(calls[3].ints[1], 1u) << "alpha test on";
  EXPECT_EQ(calls[4].ints[1], 0u) << "no culling";
  EXPECT_EQ(calls[5].ints, (std::vector<uint64_t>{device(), 0, 0x00000001}));
  EXPECT_EQ(calls[8].ints[1], 0xF000u + 16);
  const console::RecordedFrame f = Present();
  EXPECT_EQ(f.Constant(*DrawOf(f, 0), 1, 18), Splat(C()));
}

// Kind-1 batches after an alpha-tested last batch keep its blend word but
// draw with the opaque set of step 11 (1 in the main view, 2 in the
// reflection), the alpha test off and the view's culling.
TEST_F(ScenePassTest, GroundAfterAnAlphaTestedBatch) {
  Scene({{1, 30, 31}, {6, 10, 11}, {1, 40, 41}});
  for (uint32_t view : {0u, 1u}) {
    SCOPED_TRACE(view);
    Draw(view);
    const uint32_t ground = view == 0 ? 1 : 2;
    EXPECT_EQ(DrawnBatches(), (std::vector<Drawn>{{1, 16}, {0, ground}, {2, ground}}));
    const console::RecordedFrame f = Present();
    for (uint32_t i : {0u, 2u}) {
      const console::RecordedDraw* d = DrawOf(f, i);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->State(console::kRsBlendControl), 0x00000001u);
      EXPECT_EQ(d->State(console::kRsAlphaTestEnable), 0u);
      EXPECT_EQ(d->State(console::kRsCullMode), view == 0 ? 6u : 2u);
      EXPECT_EQ(f.Constant(*d, 1, 18), Splat(C()));
      ASSERT_NE(d->Sampler(6), nullptr);
      EXPECT_EQ(d->Sampler(6)->texture.address, textures[2]) << "the pre-render texture B";
    }
  }
}

// The pass's frame: c0-c15 (R's columns, the identity, the two pre-render
// matrices, c12-c15 again before kind 1), the samplers restored, the flag
// byte per view and the stencil test off at the end.
TEST_F(ScenePassTest, ConstantsAndRestoredStates) {
  core::Game* g = memory().View<core::Game>(game());
  g->transforms[4].m[3][2] = 5.0f;  // the main view moves the scene 5 along z
  Scene({{3, 10, 11}, {1, 30, 31}});
  Draw(0);
  std::map<uint64_t, std::vector<double>> uploads;
  std::vector<uint64_t> firsts;
  for (const GfxCall& c : Section()) {
    if (c.name != "GfxSetShaderConstantsF") continue;
    EXPECT_EQ(c.ints[3], 4u);
    firsts.push_back(c.ints[1]);
    uploads[c.ints[1]] = c.floats;
  }
  ASSERT_EQ(firsts, (std::vector<uint64_t>{0, 4, 8, 12, 12}));
  // R = V x P by columns: column 2 is (0, 0, 1, 5), column 3 (0, 0, 0, 10000).
  EXPECT_EQ(uploads[0], (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5, 0, 0, 0, kFar}));
  EXPECT_EQ(uploads[4], (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
  for (int n = 0; n < 16; ++n) {
    EXPECT_EQ(uploads[8][n], 800.0 + n);
    EXPECT_EQ(uploads[12][n], 900.0 + n);
  }

  // The tail: alpha test and culling, then samplers 0-3 each A, B, C, D at
  // 1 and F at the zero's bits, then E of sampler 0.
  std::vector<GfxCall> calls = Calls();
  const size_t at = SectionOf(calls).end;
  ASSERT_LT(at + 21, calls.size());
  const uint64_t zero_bits = std::bit_cast<uint32_t>(B());
  for (uint64_t s = 0; s < 4; ++s) {
    const char* names[] = {"GfxSetSamplerStateA", "GfxSetSamplerStateB", "GfxSetSamplerStateC",
                           "GfxSetSamplerStateD", "GfxSetSamplerStateF"};
    for (int k = 0; k < 5; ++k) {
      const GfxCall& c = calls[at + 5 * s + k];
      EXPECT_EQ(c.name, names[k]);
      EXPECT_EQ(c.ints, (std::vector<uint64_t>{device(), s, k == 4 ? zero_bits : 1}));
    }
    EXPECT_EQ((uint32_t(shadow().fetch[s].words[3]) >> console::kMipFilterShift) & 3, 1u);
  }
  EXPECT_EQ(calls[at + 20].name, "GfxSetSamplerStateE");
  EXPECT_EQ(calls[at + 20].ints, (std::vector<uint64_t>{device(), 0, 1}));

  // After the restore: the water's flag byte 255, in the main view the
  // scene's 0 again; the stencil test off last.
  auto flag_bytes = [&] {
    std::vector<uint64_t> out;
    for (size_t i = SectionOf(calls).end; i < calls.size(); ++i) {
      if (calls[i].name == "GfxSetRenderStateFlagByte") out.push_back(calls[i].ints[1]);
    }
    return out;
  };
  EXPECT_EQ(flag_bytes(), (std::vector<uint64_t>{255, 0}));
  EXPECT_EQ(calls.back().name, "GfxSetStencilEnable");
  EXPECT_EQ(calls.back().ints[1], 0u);
  Draw(1);
  calls = Calls();
  EXPECT_EQ(flag_bytes(), (std::vector<uint64_t>{255}));
  EXPECT_EQ(calls.back().name, "GfxSetStencilEnable");
  EXPECT_EQ(calls.back().ints[1], 0u);
}

// The collect step against the scalar box test and key of each batch, in
// the scene's order and then stably by key: random views and boxes (some
// unbounded), every kind, both views, on the eight-lane path (where the
// processor has it) and the four-lane one, a count that leaves a partial
// group of either.
TEST_F(ScenePassTest, CollectMatchesTheBoxTestOfEveryBatch) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<Batch> scene;
  for (int i = 0; i < 203; ++i) {
    const float z = 20.0f * unit(random), x = 20.0f * unit(random), size = 3.0f + 3.0f * unit(random);
    Batch b{uint32_t(i % 10), z - size, z + size, 0, x - size, x + size};
    if (i % 37 == 5) b.zMax = inf;
    if (i % 41 == 7) b.xMin = -inf;
    scene.push_back(b);
  }
  Scene(scene);
  const float e = image::Read(memory(), image::kMeshConstantE);
  const float scale = image::Read(memory(), image::kScenePassDepthKeyScale);
  const float range = image::Read(memory(), image::kScenePassDepthKeyRange);
  const render::SceneDraw* draws = memory().View<SceneDraw>(render::Scene(memory())->draws);
  rex::StackRecord<render::SceneDrawList> list(ctx());
  for (int trial = 0; trial < 4; ++trial) {
    scene::Mat4 vp{};
    for (auto& row : vp.m) {
      for (float& v : row) v = unit(random);
    }
    vp.m[3][3] = 30.0f;
    for (uint32_t view : {0u, 1u}) {
      render::FrustumPlanes planes{};
      render::FrustumFromMatrix(planes, vp, 0.0f);
      std::vector<std::pair<uint32_t, uint32_t>> want;
      for (uint32_t i = 0; i < scene.size(); ++i) {
        const uint32_t kind = draws[i].kind;
        if (kind < 2 || kind > 6 || (view != 0 && (kind == 2 || kind == 5))) continue;
        scene::Vec4 centre, half;
        for (int c = 0; c < 4; ++c) {
          centre[c] = (float(draws[i].boundsMin[c]) + float(draws[i].boundsMax[c])) * e;
          half[c] = (float(draws[i].boundsMax[c]) - float(draws[i].boundsMin[c])) * e;
        }
        if (render::BoxOutsideFrustum(planes, centre, half)) continue;
        const float z = centre[0] * vp.m[0][2] + centre[1] * vp.m[1][2] + centre[2] * vp.m[2][2] + centre[3] * vp.m[3][2];
        want.push_back({render::Scene(memory())->draws + 48 * i, render::SceneDepthKey(z, scale, e, range)});
      }
      std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
      ASSERT_GT(want.size(), 10u);
      ASSERT_LT(want.size(), 150u);

      for (auto path : {render::SceneCollectPath::kWidest, render::SceneCollectPath::kFourLanes}) {
        render::SetSceneCollectPath(path);
        render::CollectSceneDraws(ctx(), view, vp, list.address());
        render::SetSceneCollectPath(render::SceneCollectPath::kWidest);
        std::vector<std::pair<uint32_t, uint32_t>> got;
        const auto* items = memory().View<render::SortKeyRecord>(list->items.data);
        for (int32_t i = 0; i < list->items.count; ++i) got.push_back({items[i].value, items[i].key});
        render::ReleaseSceneDrawList(ctx(), list.address());
        EXPECT_EQ(got, want) << "trial " << trial << " view " << view << " path " << int(path);
      }
    }
  }
}

// Eight keys at once against the scalar key, lane by lane: sums exact on a
// midpoint between two singles, one inexact on a midpoint (which the
// library's fma rounds the other way), t at and beyond +-2^31, saturation,
// NaN, subnormal and huge sums, then random depths under random
// constants.
TEST(SceneDepthKeys, EightAtOnceMatchTheScalarKey) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Constants {
    float scale, offset, range;
  };
  const Constants chosen{1.0f / 4096.0f, 0.5f, 16777216.0f};
  const float depths[][8] = {
      {0.0f, 1.0f, 1024.5f, 1536.25f, -1.5f, 2999.75f, 1.0e-30f, -1.0e-30f},  // exact sums, midpoints among them
      {524287.0f, 524288.0f, 524286.0f, -526336.0f, -526337.0f, -526335.0f, 1.0e30f, -1.0e30f},  // around +-2^31
      {nan, inf, -inf, -2048.0f, 0x1p-140f, -0x1p-140f, 0x1p100f, -0x1p100f},
  };
  auto check = [](const float (&z)[8], const Constants& c) {
    uint32_t got[8];
    render::SceneDepthKeys(z, c.scale, c.offset, c.range, got);
    for (int l = 0; l < 8; ++l) {
      EXPECT_EQ(got[l], render::SceneDepthKey(z[l], c.scale, c.offset, c.range))
          << z[l] << " x " << c.scale << " + " << c.offset << ", x " << c.range;
    }
  };
  for (const auto& z : depths) check(z, chosen);
  // 2^26 (1 - 2^-22) x 3 (1 + 2^-22) + 2^50: the double sum is a midpoint
  // but not exact; and the same lane among ordinary ones.
  const float a = 0x1p26f * (1.0f - 0x1p-22f), b = 3.0f * (1.0f + 0x1p-22f);
  check({a, 1.0f, a, 2.0f, a, 3.0f, a, 4.0f}, {b, 0x1p50f, 0x1p-27f});  // keys 2^23 + 1, not + 2
  check({0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 0x1p-127f, 1.0f});  // a subnormal sum
  std::mt19937 random(5);
  std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
  std::uniform_int_distribution<int> exponent(-40, 40), sign(0, 1);
  auto value = [&] { return std::ldexp(mantissa(random), exponent(random)) * (sign(random) != 0 ? -1.0f : 1.0f); };
  for (int i = 0; i < 2000; ++i) {
    float z[8];
    for (float& v : z) v = value();
    check(z, {value(), value(), value()});
  }
}

// No scene: nothing of the pass's own is drawn, the rest still runs.
TEST_F(ScenePassTest, NoSceneDrawsNothing) {
  Draw(0);
  EXPECT_TRUE(DrawnBatches().empty());
  EXPECT_EQ(NamesOf(Section()).size(), 4u + 3u + 3u + 1u + 3u + 2u) << "constants, bind, restores, no draw";
  EXPECT_EQ(Calls().back().name, "GfxSetStencilEnable");
}

}  // namespace
}  // namespace zt::guest::testing
