// The quad list and the interface render pass against the recorder: state
// changes only where quads differ, clipping, blending, textures by id, the
// projection and the presentation layer's hook points.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/gfx/gfx.h"
#include "game/guest/core/catalogue.h"
#include "runtime/rex/logging.h"
#include "tests/guest/ui/ui_render_fixture.h"

namespace zt::guest::testing {
namespace {

using console::RecordedDraw;
using console::RecordedFrame;

// Fills the quad list, runs the render pass once and reads what reached the recording device: the
// calls made, the register writes, and the state at each draw. The tests count calls as well as
// values, because the pass changes state only where a quad differs from the one before, and it
// makes some settings of its own before the loop. The helpers separate those from the loop's.
// Presentation hooks are tried through plain functions that leave what they saw in a global.
class UiRenderPassTest : public UiRenderTest {
 protected:
  RecordedFrame Pass() {
    ui::UiRenderPassEntry(ctx(), 0);
    return Present();
  }
  // The textures bound in the quad loop (after the pass's two of id 0).
  std::vector<uint64_t> LoopTextures() {
    // The pass must have run before this: the first two texture calls are its own and are skipped
    // without a check.
    std::vector<uint64_t> out;
    for (const console::GfxCall& c : CallsOf("GfxSetTexture")) out.push_back(c.ints.at(2));
    return {out.begin() + 2, out.end()};
  }
  // How often the colour constants reached a draw: a write marks its group
  // of four registers dirty, and the group goes to the next draw whole.
  static size_t ColourUploads(const RecordedFrame& f) {
    size_t n = 0;
    // Register 0 of stage 1 belongs to the group that holds the colours, so each upload of the
    // group is counted once.
    for (const auto& w : f.writes) n += w.stage == 1 && w.reg == 0;
    return n;
  }
  // A clip quad: vertices 0 and 1 are the rectangle's corners.
  void AddClip(float left, float top, float right, float bottom) {
    Add(Control(ui::kQuadKindSetClip));
    // AddUiQuad stores a copy, so the corners are set on the list's last quad and not on the block
    // Add returns. The list must have room, or this would alter an earlier quad.
    ui::UiQuad* quad = &memory().View<ui::UiQuad>(l()->quads)[uint32_t(l()->count) - 1];
    quad->vertices[0].x = left;
    quad->vertices[0].y = top;
    quad->vertices[1].x = right;
    quad->vertices[1].y = bottom;
  }
};

TEST_F(UiRenderPassTest, ResourcesDeclarationAndShaderPaths) {
  EXPECT_EQ(uint32_t(l()->device), device());
  const auto* d = memory().View<rex::graphics::GfxDeclaration>(l()->declaration);
  ASSERT_EQ(uint32_t(d->count), 4u);
  struct Element {
    uint16_t offset;
    uint32_t type;
    uint8_t usage, index;
  };
  const Element expected[] = {{0, 0x002A23B9, 0, 0}, {12, 0x00182886, 10, 0}, {16, 0x002C23A5, 5, 0},
                              {24, 0x002C23A5, 5, 1}};
  for (uint32_t i = 0; i < 4; ++i) {
    // The elements follow the header, 12 bytes each: the offset is at byte 2, the type at 4, the
    // usage at 9 and the index at 10.
    const uint32_t e = l()->declaration + sizeof(rex::graphics::GfxDeclaration) + 12 * i;
    EXPECT_EQ(memory().Read<uint16_t>(e), 0) << i;
    EXPECT_EQ(memory().Read<uint16_t>(e + 2), expected[i].offset) << i;
    EXPECT_EQ(memory().Read<uint32_t>(e + 4), expected[i].type) << i;
    EXPECT_EQ(memory().Read<uint8_t>(e + 9), expected[i].usage) << i;
    EXPECT_EQ(memory().Read<uint8_t>(e + 10), expected[i].index) << i;
  }
  const std::string vs = image::Read(memory(), image::kUiVertexShaderFormat);
  const std::string ps = image::Read(memory(), image::kUiPixelShaderFormat);
  auto path = [](std::string format, const image::String& name) {
    // Swaps the two characters "%s" for the shader's name. The format comes in by value, so the
    // caller's string can be used again.
    return format.replace(format.find("%s"), 2, name.text);
  };
  EXPECT_EQ(shader_paths, (std::vector<std::string>{path(vs, image::kUiShaderName0), path(ps, image::kUiShaderName0),
                                                    path(vs, image::kUiShaderName1), path(ps, image::kUiShaderName1)}));
  // The fixture's loader builds each handle from the stage and the offset of the word it was told
  // to fill, so the value proves which slot was loaded: vertexShaders[1] lies 4 bytes past the
  // array's start.
  EXPECT_EQ(uint32_t(l()->vertexShaders[1]), 0xA000u + offsetof(ui::UiQuadList, vertexShaders) + 4);
  EXPECT_EQ(uint32_t(l()->pixelShaders[0]), 0xA100u + offsetof(ui::UiQuadList, pixelShaders));
}

TEST_F(UiRenderPassTest, ColourConstantsOnlyWhereAQuadDiffers) {
  Add(Control(0));
  Add(Control(0), {0, 0}, {0xFF804020, kWhite, kWhite});
  const RecordedFrame f = Pass();
  ASSERT_EQ(f.draws.size(), 2u);
  for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(Reg(f, f.draws[0], 1, j), Splat(1.0f)) << j;
  // The first quad's white equals what the pass has already set, so it uploads nothing.
  EXPECT_EQ(ColourUploads(f), 2u) << "the pass's own, then the second quad's";
  const float s = 1.0f / 255.0f;
  // The colour unpacks from the top byte down: 0xFF, 0x80, 0x40, 0x20 become 255, 128, 64, 32,
  // each divided by 255.
  EXPECT_EQ(Reg(f, f.draws[1], 1, 0), (std::array<float, 4>{255 * s, 128 * s, 64 * s, 32 * s}));
  EXPECT_EQ(Reg(f, f.draws[1], 1, 1), Splat(1.0f));
}

TEST_F(UiRenderPassTest, ClipQuadClipsUntilAClearOrTheEnd) {
  l()->wide = 1;
  Add(Control(0));
  AddClip(10, 20, 110, 60);
  Add(Control(0));
  Add(Control(3));  // nothing
  Add(Control(0));
  Add(Control(ui::kQuadKindClearClip));
  Add(Control(0));
  AddClip(10, 20, 110, 60);
  Add(Control(0));
  const RecordedFrame f = Pass();
  ASSERT_EQ(f.draws.size(), 5u);
  std::vector<uint32_t> clipped;
  for (const RecordedDraw& d : f.draws) clipped.push_back(d.State(console::kRsViewportControl));
  // One entry for each of the five drawn quads. Clip, clear and kind 3 quads draw nothing, and
  // kind 3 leaves the clipping on, hence the two ones in a row.
  EXPECT_EQ(clipped, (std::vector<uint32_t>{0, 1, 1, 0, 1}));
  // 1280 x 720 in the wide mode: 1.5 pixels a unit both ways, no offset.
  const RecordedDraw& d = f.draws[1];
  // The corners (10, 20) and (110, 60) times 1.5 give 15, 30, 165 and 90.
  EXPECT_EQ(int32_t(d.State(console::kRsClipLeft)), 15);
  EXPECT_EQ(int32_t(d.State(console::kRsClipTop)), 30);
  EXPECT_EQ(int32_t(d.State(console::kRsClipRight)), 165);
  EXPECT_EQ(int32_t(d.State(console::kRsClipBottom)), 90);
  const auto controls = CallsOf("GfxSetViewportControl");
  ASSERT_FALSE(controls.empty());
  EXPECT_EQ(controls.back().ints.at(1), 0u) << "the pass ends unclipped";
}

TEST_F(UiRenderPassTest, BlendModesAndTheModesThatKeepTheState) {
  Add(Control(0, 0, 0));
  Add(Control(0, 0, 1));
  Add(Control(0, 0, 5));
  Add(Control(0, 0, 2));
  const RecordedFrame f = Pass();
  ASSERT_EQ(f.draws.size(), 4u);
  EXPECT_NE(f.draws[0].State(console::kRsBlendControl), f.draws[1].State(console::kRsBlendControl));
  EXPECT_EQ(f.draws[2].State(console::kRsBlendControl), f.draws[1].State(console::kRsBlendControl))
      << "mode 5 keeps the additive blend";
  const auto ops = CallsOf("GfxSetBlendOp");
  ASSERT_EQ(ops.size(), 4u);  // the pass's own, then modes 0, 1 and 2
  // Mode 2 uses the same two factors as mode 1 and differs in the operation alone.
  EXPECT_EQ(ops.back().ints.at(1), 4u);
  std::vector<uint64_t> sources, destinations;
  for (const auto& c : CallsOf("GfxSetSrcBlend")) sources.push_back(c.ints.at(1));
  for (const auto& c : CallsOf("GfxSetDestBlend")) destinations.push_back(c.ints.at(1));
  // Three entries against four operations: the pass sets an operation before the loop but no
  // factors, and mode 5 adds nothing to either.
  EXPECT_EQ(sources, (std::vector<uint64_t>{6, 1, 1}));
  EXPECT_EQ(destinations, (std::vector<uint64_t>{7, 1, 1}));
}

TEST_F(UiRenderPassTest, TexturesByIdFromTheTableAndTheCataloguePacks) {
  const uint32_t catalogue = image::Read(image::kSongCatalogue);
  core::SongCatalogueConstruct(ctx(), catalogue);
  for (int32_t id = 0; id < 4; ++id) {
    const uint32_t p = Block(sizeof(core::CataloguePack));
    core::CataloguePackDefaults(ctx(), p);
    memory().View<core::CataloguePack>(p)->id = id;
    // Each sheet handle carries its pack's id, so the bound value tells which pack was picked.
    memory().View<core::CataloguePack>(p)->unlockIconSheet = 0x9000 + uint32_t(id);
    ASSERT_TRUE(core::CatalogueInsertPack(ctx(), catalogue, p));
  }
  Add(Control(0), {-3, 18});
  Add(Control(0), {19, 18});
  Add(Control(0), {-4, 18});
  Add(Control(0), {5, 18});
  Add(Control(0), {5, 0});
  Pass();
  // A negative id picks a catalogue pack: -3 gives 0x9003, and -4 finds no pack. Ids are compared,
  // not handles, so 19 and then -4 each bind 0. Sampler 1 stays on 18 and is bound once, until the
  // last quad asks for 0.
  EXPECT_EQ(LoopTextures(), (std::vector<uint64_t>{0x9003, kMarkedTexture + 18, 0, 0, kMarkedTexture + 5,
                                                   kMarkedTexture + 0}))
      << "the fourth pack's; 19 and a pack beyond the last bind none; a repeated id binds nothing";
  core::SongCatalogueDestroy(ctx(), catalogue);
}

TEST_F(UiRenderPassTest, FullListDropsAndARunChangesStateOnlyAtItsEdges) {
  // Runs of eight quads alternate between two states that differ in
  // sampler 0's texture, blend, shader pair and colour 0 (white in the
  // first run, so that it sets no constant).
  for (uint32_t i = 0; i < ui::kUiQuadCapacity + 1; ++i) {
    // Quads 0 to 7 take the first state, 8 to 15 the second, and so on by turns. The x passed to
    // Add is the quad's number, which identifies it later.
    const bool b = (i / 8) % 2 == 1;
    Add(Control(0, b ? 1 : 0, b ? 1 : 0), {b ? 3 : 1, 2}, {b ? 0x11223344u : kWhite, kWhite, kWhite}, float(i));
  }
  EXPECT_EQ(uint32_t(l()->count), ui::kUiQuadCapacity);
  EXPECT_EQ(float(memory().View<ui::UiQuad>(l()->quads)[511].vertices[0].x), 511.0f) << "the 513th was dropped";
  const RecordedFrame f = Pass();
  EXPECT_EQ(f.draws.size(), ui::kUiQuadCapacity);
  const size_t runs = ui::kUiQuadCapacity / 8;
  // 512 quads make 64 runs, so 65 textures are bound in the loop.
  EXPECT_EQ(LoopTextures().size(), 1 + runs) << "sampler 1 once, sampler 0 at every run";
  EXPECT_EQ(CallsOf("GfxSetSrcBlend").size(), runs);
  EXPECT_EQ(CallsOf("GfxSetVertexShader").size(), runs);
  EXPECT_EQ(CallsOf("GfxSetPixelShader").size(), runs);
  // The pass's own upload serves the white first run, and the other 63 runs add one each: 64
  // again.
  EXPECT_EQ(ColourUploads(f), runs);
  // The last run is number 63, an odd one, so it ends on the second shader pair.
  EXPECT_EQ(CallsOf("GfxSetPixelShader").back().ints.at(1), uint64_t(l()->pixelShaders[1]));
}

TEST_F(UiRenderPassTest, FirstDrawingPassAfterAScreenEntryLogsItsQuadCount) {
  rex::RegisterLogCategory("core");
  rex::LogCapture capture;
  ui::NoteScreenEntered("screens/probe.lua");
  // An empty pass must not use up the noted screen, or the line would be missing once quads
  // arrive.
  Pass();  // nothing drawn yet: no line
  Add(Control(ui::kQuadKindClearClip));
  Add(Control(0));
  Add(Control(0));
  Pass();
  Pass();
  size_t lines = 0;
  for (const rex::LoggedLine& line : capture.lines()) lines += line.message.find("quads drawn") != std::string::npos;
  EXPECT_EQ(lines, 1u);
  // The list holds three quads but the line says 2: the clear-clip quad is not drawn and not
  // counted.
  EXPECT_TRUE(capture.Contains("[ui] screen screens/probe.lua: 2 quads drawn"));
}

TEST_F(UiRenderPassTest, ColourLerpAtBothLimits) {
  const uint32_t a = 0x10FF2080, b = 0x30004080;
  EXPECT_EQ(ui::LerpColour(memory(), a, b, -2.0f), a);
  // Each byte is blended separately: 0x10 and 0x30 give 0x20, while 0xFF and 0x00 give 127.5, cut
  // to 0x7F.
  EXPECT_EQ(ui::LerpColour(memory(), a, b, 0.5f), 0x207F3080u) << "toward zero";
  EXPECT_EQ(ui::LerpColour(memory(), a, b, 1.0f), b);
  // Above the limit (the colour-byte limit, 255 in the image) the factor is
  // the limit, whatever it is.
  ASSERT_TRUE(image::Lay(memory(), image::kUiLerpLimit, 0.25f));
  // The factor 7 becomes 0.25: 0x10 + 8 = 0x18, 255 - 63.75 = 191.25 cut to 0xBF, 0x20 + 8 = 0x28,
  // and 0x80 stays.
  EXPECT_EQ(ui::LerpColour(memory(), a, b, 7.0f), 0x18BF2880u);
  // Three groups of four words: the starts at 0, the ends at 16 and the results at 32.
  const uint32_t words = Block(48);
  for (uint32_t i = 0; i < 4; ++i) {
    memory().Write<uint32_t>(words + 4 * i, a);
    memory().Write<uint32_t>(words + 16 + 4 * i, b + i);
  }
  ui::ColourLerp4(ctx(), words + 32, words, words + 16, 1.0f);
  // The factor 1.0 is also above the 0.25 limit. The ends differ by i in the low byte, but 128 +
  // 0.25 * 3 = 128.75 still cuts to 0x80, so all four words agree.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(memory().Read<uint32_t>(words + 32 + 4 * i), 0x18BF2880u) << i;
}

// The hooks' view of the registers, and what they write back.
struct HookSeen {
  // r9 starts at 99, so a hook that never ran cannot pass for one that saw 1.
  double f0 = 0, f30 = 0, f31 = 0;
  uint64_t r9 = 99;
};
// Global because the hooks are plain function pointers and carry no state: 0 is the scale hook's,
// 1 the offset hook's, 2 the widen hook's.
HookSeen g_seen[3];
void ScaleHook(rex::PPCContext& c, uint8_t*) {
  g_seen[0].f0 = c.f[0];
  c.f[0] = 0.5;
}
void OffsetHook(rex::PPCContext& c, uint8_t*) {
  g_seen[1].f0 = c.f[0];
  c.f[0] = -0.25;
}
void WidenHook(rex::PPCContext& c, uint8_t*) {
  g_seen[2].f31 = c.f[31];
  g_seen[2].f30 = c.f[30];
  g_seen[2].r9 = c.r[9];
  c.f[31] = 2.0;
  c.f[30] = 5.0;
}

TEST_F(UiRenderPassTest, HookPointsSeeTheirValuesAndThePassUsesWhatTheyWriteBack) {
  // The fixture's destructor takes all three hooks out again, so they do not reach the next test.
  ui::kUiScaleXHook.Install(&ScaleHook);
  ui::kUiOffsetXHook.Install(&OffsetHook);
  ui::kWidenUiViewHook.Install(&WidenHook);
  l()->wide = 1;
  AddClip(10, 20, 110, 60);
  Add(Control(0));
  const RecordedFrame f = Pass();
  // 1.5 / 640 = 0.00234375, so the 640 units of width span 1.5 of clip space, starting at -0.75.
  EXPECT_FLOAT_EQ(float(g_seen[0].f0), 0.00234375f);
  EXPECT_FLOAT_EQ(float(g_seen[1].f0), -0.75f);
  EXPECT_FLOAT_EQ(float(g_seen[2].f31), 1.5f);
  EXPECT_FLOAT_EQ(float(g_seen[2].f30), 0.0f);
  EXPECT_EQ(g_seen[2].r9, 1u);
  ASSERT_EQ(f.draws.size(), 1u);
  // The written-back scale lands in x of vertex register 0 and the offset in x of register 1. The
  // clip rectangle follows the widen hook's two values instead.
  EXPECT_EQ(Reg(f, f.draws[0], 0, 0)[0], 0.5f);
  EXPECT_EQ(Reg(f, f.draws[0], 0, 1)[0], -0.25f);
  EXPECT_EQ(int32_t(f.draws[0].State(console::kRsClipLeft)), 30);   // (10 + 5) x 2
  EXPECT_EQ(int32_t(f.draws[0].State(console::kRsClipRight)), 230);  // (110 + 5) x 2
}

TEST_F(UiRenderPassTest, QuadLandsWhereTheProjectionPutsIt) {
  struct Mode {
    uint8_t wide;
    float left, right;  // clip x of units 0 and 640
  };
  for (const Mode mode : {Mode{1, -0.75f, 0.75f}, Mode{0, -1.0f, 1.0f}}) {
    SCOPED_TRACE(int(mode.wide));
    ASSERT_TRUE(image::Lay(memory(), image::kUiOffsetX, -1.0f));
    l()->wide = mode.wide;
    // The list is emptied for each mode, so that the single draw expected below is this round's
    // quad.
    l()->count = 0;
    Add(Control(0), {}, {kWhite, kWhite, kWhite}, 0, 0, 640, 480);
    const RecordedFrame f = Pass();
    ASSERT_EQ(f.draws.size(), 1u);
    const auto c0 = Reg(f, f.draws[0], 0, 0), c1 = Reg(f, f.draws[0], 0, 1);
    const std::vector<float> v = VertexFloats(f.draws[0]);
    ASSERT_EQ(v.size(), 32u);
    // Redoes the projection by hand: 8 floats a vertex with x and y first, times register 0, plus
    // register 1. In the wide mode x = 640 gives 640 * 0.00234375 - 0.75 = 0.75.
    auto clip_x = [&](int k) { return v[size_t(8 * k)] * c0[0] + c1[0]; };
    auto clip_y = [&](int k) { return v[size_t(8 * k + 1)] * c0[1] + c1[1]; };
    EXPECT_FLOAT_EQ(clip_x(0), mode.left);
    EXPECT_FLOAT_EQ(clip_x(2), mode.right);
    // y is flipped: unit 0 is the top at 1, unit 480 the bottom at -1, in both modes.
    EXPECT_FLOAT_EQ(clip_y(0), 1.0f);
    EXPECT_FLOAT_EQ(clip_y(2), -1.0f);
    ClearCalls();
  }
}

}  // namespace
}  // namespace zt::guest::testing
