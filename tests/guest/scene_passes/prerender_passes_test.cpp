// The pre-render passes: the kinds that reach the depth map and the state
// each kind draws with, the light points, the targets bound before coming
// back with their references balanced, an empty light list, and each
// target's resources failing.
#include <cstring>
#include <vector>

#include "game/guest/render/prerender_passes.h"
#include "game/guest/render/prerender_views.h"
#include "game/guest/render/screen_passes.h"
#include "tests/guest/scene_passes/water_pass_fixture.h"

namespace zt::guest::testing {
namespace {

using rex::graphics::BindSlot;

// The passes run against real guest surfaces, and the tests look at them from two sides: the
// logged guest calls, and the frame that Present hands back with its draws, clears and resolves.
// The two memory-exhausting helpers keep their blocks in the fixture so that they can be given
// back.
class PrerenderPassesTest : public WaterPassTest {
 protected:
  PrerenderPassesTest() {
    // Binding known targets gives the passes something to save and restore. The call log is
    // cleared afterwards so that it holds only what a test causes.
    console::GfxSetRenderTarget(ctx(), device(), 0, targets().frameSurface);
    console::GfxSetDepthStencilSurface(ctx(), device(), targets().mainDepthSurface);
    ClearCalls();
  }
  // A failed ASSERT leaves a test early, so blocks still held are freed here. After a full run of
  // the failure test both lists are already empty.
  ~PrerenderPassesTest() override {
    for (uint32_t a : heap_blocks_) memory().heap().Free(a);
    for (uint32_t a : physical_blocks_) memory().physical().Free(a);
  }
  const render::PrerenderTarget& A() const {
    return *memory().View<render::PrerenderTarget>(image::Read(image::kPrerenderTargetA));
  }
  const render::PrerenderTarget& B() const {
    return *memory().View<render::PrerenderTarget>(image::Read(image::kPrerenderTargetB));
  }
  uint32_t Refs(uint32_t surface) const { return memory().View<console::GfxSurface>(surface)->refs; }
  // Takes every block the guest heap (record allocations: surfaces) or the
  // physical region (texture bytes) has left, until the test ends.
  void ExhaustHeap() {
    // Each size is taken until it fails, then halved, so the large blocks go quickly and the small
    // rounds use up the fragments, down to 16 bytes.
    for (uint32_t size = 1u << 28; size >= 16; size /= 2) {
      while (uint32_t a = memory().heap().Allocate(size)) heap_blocks_.push_back(a);
    }
  }
  void ExhaustPhysical() {
    // The same halving, but it stops at 4096 bytes; smaller remainders are not tried.
    for (uint32_t size = 1u << 28; size >= 4096; size /= 2) {
      while (uint32_t a = memory().physical().Allocate(size)) physical_blocks_.push_back(a);
    }
  }
  float C() const { return image::Read(memory(), image::kMeshConstantC); }
  std::vector<uint32_t> heap_blocks_, physical_blocks_;
};

TEST_F(PrerenderPassesTest, DepthMapDrawsEveryKindButTheBackdropAndTheMovingOnes) {
  // Kind, first triangle, triangle count.
  SetBatches({{3, 0, 1}, {0}, {7}, {5, 1, 2}, {4}, {1, 2, 1}, {8}, {9}, {6}, {12, 3, 1}, {2}, {5, 0, 0}, {5}});
  // A marker value in pixel constant 18 shows whether a draw came before the pass first wrote that
  // register.
  render::WritePixelConstant(memory(), device(), 18, Splat(42.0f));
  render::PrerenderPassA(ctx());
  EXPECT_EQ(ShaderSetsBound(), (std::vector<uint32_t>{19}));
  const console::RecordedFrame f = Present();
  struct Seen {
    uint32_t start, count, alphaTest, cull;
    float c18;
    // The defaulted comparison lets the whole list of draws be checked in one expectation, order
    // included.
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (const console::RecordedDraw& d : f.draws) {
    seen.push_back({d.draw.start, d.draw.count, d.State(console::kRsAlphaTestEnable), d.State(console::kRsCullMode),
                    Reg(f, d, 1, 18)[0]});
    // Only depth is written: no colour target is bound, and target A's surface serves as the depth
    // buffer.
    EXPECT_EQ(d.Bound(BindSlot::kColourTarget).address, 0u);
    EXPECT_EQ(d.Bound(BindSlot::kDepthStencil).address, A().surface);
    EXPECT_EQ(d.State(console::kRsAlphaFunc), 6u);
    EXPECT_EQ(d.State(console::kRsAlphaRef), 128u);
    EXPECT_EQ(d.State(console::kRsDepthFunc), 3u);
    EXPECT_EQ(d.State(console::kRsStateD), 0u);
    EXPECT_EQ(d.Sampler(0), nullptr);
    for (uint32_t j = 0; j < 4; ++j) {
      for (uint32_t i = 0; i < 4; ++i) {
        // Vertex constants 0 to 3 carry the rows of the view-projection table, and 4 to 7 an
        // identity matrix.
        EXPECT_EQ(Reg(f, d, 0, j)[i], float(A().viewProjectionT.m[j][i]));
        EXPECT_EQ(Reg(f, d, 0, 4 + j)[i], i == j ? 1.0f : 0.0f);
      }
    }
  }
  const float c = C();
  // The first kind-3 batch keeps the start's states and c18; kind 5 tests
  // alpha and culls nothing, kinds 4, 6 and 12 keep what stands.
  EXPECT_EQ(seen, (std::vector<Seen>{{0, 3, 0, 6, 42.0f},
                                     {3, 6, 1, 0, c},
                                     {0, 3, 1, 0, c},
                                     {6, 3, 0, 6, c},
                                     {0, 3, 0, 6, c},
                                     {9, 3, 0, 6, c},
                                     {0, 3, 0, 6, c},
                                     {0, 0, 1, 0, c},
                                     {0, 3, 1, 0, c}}));
  ASSERT_EQ(f.clears.size(), 1u);
  EXPECT_EQ(f.clears[0].flags, 0x30u);
  EXPECT_EQ(f.clears[0].depth, 1.0f);
  ASSERT_EQ(f.resolves.size(), 1u);
  EXPECT_EQ(f.resolves[0].flags, 4u);
  EXPECT_EQ(f.resolves[0].source.address, A().surface);
  EXPECT_EQ(f.resolves[0].texture.address, A().texture);
  // This state is 0 during every draw above, so the pass has to set it to 1 again before it ends.
  EXPECT_EQ(shadow().renderState[console::kRsStateD], 1u);
  EXPECT_EQ(shadow().renderState[console::kRsStateE], 1u);
}

TEST_F(PrerenderPassesTest, LightMapAddsOnePointPerLight) {
  // The first two lights are identical, and the third has colour 0; each must still give a point
  // of its own, with no merging or skipping.
  const std::vector<render::SceneLight> lights{{1, 2, 3, 0xFF102030, 4}, {1, 2, 3, 0xFF102030, 4}, {5, 6, 7, 0, 8}};
  SetLights(lights);
  render::PrerenderPassB(ctx());
  EXPECT_EQ(ShaderSetsBound(), (std::vector<uint32_t>{20}));
  // The blend factors are set once for the whole pass, not once per light.
  EXPECT_EQ(ArgsOf("GfxSetSrcBlend"), (std::vector<std::vector<uint64_t>>{{1}}));
  EXPECT_EQ(ArgsOf("GfxSetDestBlend"), (std::vector<std::vector<uint64_t>>{{1}}));
  const console::RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const console::RecordedDraw& d = f.draws[i];
    EXPECT_EQ(d.draw.primitive, 1u);
    // The size is asserted first so that the comparison below cannot read past the recorded bytes.
    ASSERT_EQ(d.vertex_bytes.size(), 20u);
    // The light record is itself the vertex, so a change to the layout of SceneLight changes what
    // the shader is fed.
    EXPECT_EQ(std::memcmp(d.vertex_bytes.data(), &lights[i], 20), 0) << "the record as it stands";
    EXPECT_TRUE(d.BlendOn());
    EXPECT_EQ(d.State(console::kRsPointSprite), 1u);
    EXPECT_EQ(d.State(console::kRsDepthEnable), 0u);
    EXPECT_EQ(d.State(console::kRsDepthWriteEnable), 0u);
    EXPECT_EQ(d.Bound(BindSlot::kColourTarget).address, B().surface);
    EXPECT_EQ(d.Bound(BindSlot::kDepthStencil).address, 0u);
    for (uint32_t j = 0; j < 4; ++j) {
      for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(Reg(f, d, 0, j)[k], float(B().viewProjectionT.m[j][k]));
    }
  }
  ASSERT_EQ(f.resolves.size(), 1u);
  EXPECT_EQ(f.resolves[0].flags, 0u);
  EXPECT_EQ(f.resolves[0].texture.address, B().texture);
}

TEST_F(PrerenderPassesTest, NoLightsLeaveTheMapClearedToBlack) {
  for (int32_t size : {0, -3}) {
    SCOPED_TRACE(size);
    SetLights({});
    // Written after SetLights, which would otherwise decide the size. A negative size must act
    // like an empty list and not wrap into a huge count.
    S().lights.size = size;
    render::PrerenderPassB(ctx());
    EXPECT_TRUE(CallsOf("GfxDrawVertices").empty());
    const console::RecordedFrame f = Present();
    EXPECT_TRUE(f.draws.empty());
    ASSERT_EQ(f.clears.size(), 1u);
    // The clear and the resolve happen even without lights, so the texture does not keep the
    // lights of an earlier frame.
    EXPECT_EQ(f.clears[0].flags, 0x3Fu);
    EXPECT_EQ(f.clears[0].colour, 0u);
    ASSERT_EQ(f.resolves.size(), 1u);
    EXPECT_EQ(f.resolves[0].texture.address, B().texture);
    ClearCalls();
  }
}

TEST_F(PrerenderPassesTest, PointsWithoutRoomAreSkippedAndThePassStillEnds) {
  SetLights({{0, 0, 0, 0xFFFFFFFF, 1}, {1, 1, 1, 0xFFFFFFFF, 1}});
  FillInlineRegion();
  render::PrerenderPassB(ctx());
  // Both lights still ask for vertex room, so one refusal does not end the loop; neither gets as
  // far as the draw prologue.
  EXPECT_EQ(CallsOf("GfxDrawVertices").size(), 2u);
  EXPECT_TRUE(CallsOf("GfxDrawPrologue").empty());
  const console::RecordedFrame f = Present();
  EXPECT_EQ(f.draws.size(), 1u) << "only the filler";
  EXPECT_EQ(f.resolves.size(), 1u);
  // The point state is switched off again even though no point was drawn.
  EXPECT_EQ(shadow().renderState[console::kRsPointSprite], 0u);
}

TEST_F(PrerenderPassesTest, BothPassesGiveBackTheBoundTargetsWithBalancedReferences) {
  SetBatches({{1}, {2}});
  SetLights({{0, 0, 0, 0xFFFFFFFF, 1}});
  const uint32_t colour = targets().frameSurface, depth = targets().mainDepthSurface;
  // The counts are taken before the passes, so the test checks the balance and does not depend on
  // how many references the fixture holds.
  const uint32_t colour_refs = Refs(colour), depth_refs = Refs(depth);
  render::PrerenderPassA(ctx());
  render::PrerenderPassB(ctx());
  EXPECT_EQ(Refs(colour), colour_refs);
  EXPECT_EQ(Refs(depth), depth_refs);
  // Two passes each release two saved surfaces, the colour target and the depth surface.
  EXPECT_EQ(CallsOf("GfxResourceRelease").size(), 4u);
  for (const render::PrerenderTarget* t : {&A(), &B()}) {
    // A cleared field keeps no stale address of a surface whose reference has been given up.
    EXPECT_EQ(t->savedRenderTarget, 0u);
    EXPECT_EQ(t->savedDepthSurface, 0u);
  }
  const console::GfxDevice& s = shadow();
  EXPECT_EQ(s.renderState[console::kRsDepthEnable], 1u);
  EXPECT_EQ(s.renderState[console::kRsDepthWriteEnable], 1u);
  EXPECT_EQ(s.renderState[console::kRsBlendEnable], 0u);
  EXPECT_EQ(s.renderState[console::kRsPointSprite], 0u);
  // A draw after the passes goes to the targets bound before them.
  console::GfxDrawVerticesB(ctx(), device(), 1, 0, 1);
  const console::RecordedFrame f = Present();
  // The last draw is the one issued after the passes; those before it belong to the passes
  // themselves.
  EXPECT_EQ(f.draws.back().Bound(BindSlot::kColourTarget).address, colour);
  EXPECT_EQ(f.draws.back().Bound(BindSlot::kDepthStencil).address, depth);
}

TEST_F(PrerenderPassesTest, EachTargetFailing) {
  struct Case {
    const char* what;
    bool heap;  // else the physical region
  };
  for (const Case& c : {Case{"surfaces", true}, Case{"textures", false}}) {
    SCOPED_TRACE(c.what);
    SetBatches({{1}});
    SetLights({{0, 0, 0, 0xFFFFFFFF, 1}});
    // Only now is memory used up, after the batches and lights are in place, so the failures fall
    // on creating the targets.
    c.heap ? ExhaustHeap() : ExhaustPhysical();
    ClearCalls();
    EXPECT_EQ(render::CreatePrerenderTargetA(ctx()), 0u);
    EXPECT_EQ(render::SetUpPrerenderTargetB(ctx()), 0u);
    // A texture is only tried once its surface exists.
    EXPECT_EQ(CallsOf("GfxCreateTexture").size(), c.heap ? 0u : 2u);
    EXPECT_EQ(A().texture, 0u);
    EXPECT_EQ(B().texture, 0u);
    // A surface needs only the heap, so it is missing in the first case but stands in the second,
    // where just the texture bytes cannot be had.
    EXPECT_EQ(A().surface == 0, c.heap);
    EXPECT_EQ(B().surface == 0, c.heap);
    const render::PrerenderTarget empty{};
    // This compares 256 bytes from the view table on, four matrices of 64 bytes, and so relies on
    // them lying next to each other.
    EXPECT_EQ(std::memcmp(&B().view, &empty.view, 4 * 64), 0) << "table B stays zero";
    // The passes run all the same and resolve into no texture.
    ClearCalls();
    render::PrerenderPassA(ctx());
    render::PrerenderPassB(ctx());
    const console::RecordedFrame f = Present();
    ASSERT_EQ(f.draws.size(), 2u);
    // Without surfaces both sides are 0, meaning the draw was made with nothing bound; in the
    // texture case it is the real surface.
    EXPECT_EQ(f.draws[0].Bound(BindSlot::kDepthStencil).address, A().surface);
    EXPECT_EQ(f.draws[1].Bound(BindSlot::kColourTarget).address, B().surface);
    EXPECT_TRUE(f.resolves.empty());
    EXPECT_EQ(f.draws.size(), 2u);
    for (uint32_t a : heap_blocks_) memory().heap().Free(a);
    for (uint32_t a : physical_blocks_) memory().physical().Free(a);
    // Emptying the lists keeps the destructor from freeing the same blocks a second time.
    heap_blocks_.clear();
    physical_blocks_.clear();
    // One fill covers both records, because B lies directly after A. The next case then starts
    // from zeroed targets.
    memory().Fill(image::Read(image::kPrerenderTargetA), 0, 2 * sizeof(render::PrerenderTarget));
  }
}

}  // namespace
}  // namespace zt::guest::testing
