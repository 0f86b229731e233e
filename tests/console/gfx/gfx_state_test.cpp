// The graphics library's state model: the device record and its dirty
// bits, the state each draw is decoded with, locks that hand the frame's
// commands over, counted references and the texture headers.
#include <bit>
#include <cstring>
#include <functional>

#include "console/gfx/gfx.h"
#include "console/gfx/gfx_model.h"
#include "console/gfx/recorder.h"
#include "runtime/rex/logging.h"
#include "tests/console/console_fixture.h"

namespace zt::console::testing {
namespace {

using rex::Call;
using rex::graphics::BindSlot;
using rex::graphics::DrawKind;

// Each test makes calls that change the device record in console memory, draws, and presents. The
// draw decodes the state in force at that moment, and the present ends the frame, whose recorded
// commands and draws the test then examines. State lasts for the whole test, so the order of calls
// and cases matters.
class GfxStateTest : public ConsoleTest {
 protected:
  GfxStateTest() {
    rex::RegisterLogCategory("core");
    uint32_t params = Block(124);
    // Only the first two words, width and height, are set.
    memory.Write<uint32_t>(params, 1280);
    memory.Write<uint32_t>(params + 4, 720);
    uint32_t out = Block(4);
    EXPECT_EQ(Call<uint32_t>(ctx, addr::kGfxCreateDevice, 0u, 1u, 0u, 1u, params, out), 0u);
    // The call answers 0 for success and gives the device's address through the out word.
    device = memory.Read<uint32_t>(out);
    EXPECT_NE(device, 0u);
  }

  // A view into console memory, not a copy: writes through it act like the game's own direct
  // writes to the record.
  GfxDevice& Dev() { return *memory.View<GfxDevice>(device); }
  RecorderBackend& Recorder() { return gfx_model().recorder(); }

  // A vertex buffer of `bytes` filled with `fill`.
  uint32_t Buffer(uint32_t bytes, uint8_t fill) {
    uint32_t b = GfxCreateBuffer(ctx, bytes, 0, 0);
    // No draw reads the new buffer yet, so this lock hands no commands over and does not disturb a
    // test's count of hand-overs.
    uint32_t data = GfxLockBufferRange(ctx, b, 0, 0, 0);
    memory.Fill(data, fill, bytes);
    return b;
  }
  void Draw(uint32_t count = 4) { GfxDrawVerticesB(ctx, device, 13, 0, count); }
  RecordedFrame Present() {
    GfxPresent(ctx, device, 0, 0);
    // Returned as a copy, so a test can keep one frame while it presents the next.
    return *Recorder().last_frame();
  }
  // The one draw of a frame made by `state` followed by a draw.
  RecordedDraw DrawWith(const std::function<void()>& state) {
    // The state is not put back afterwards: later draws of the same test see it too.
    state();
    Draw();
    RecordedFrame f = Present();
    EXPECT_EQ(f.draws.size(), 1u);
    // The check before this only notes a failure and goes on, so an empty frame has to give a
    // blank draw here.
    return f.draws.empty() ? RecordedDraw{} : f.draws.back();
  }

  uint32_t device = 0;
};

// Game code writes these fields directly at fixed offsets, so moving one would break it without
// any call failing. The constants are 512 registers of 16 bytes, 256 for vertices and then 256 for
// pixels, which puts the fetch constants at 24 + 8192 = 8216.
TEST_F(GfxStateTest, DeviceRecordLayout) {
  EXPECT_EQ(offsetof(GfxDevice, vertexConstantDirty), 0u);
  EXPECT_EQ(offsetof(GfxDevice, pixelConstantDirty), 8u);
  EXPECT_EQ(offsetof(GfxDevice, fetchConstantDirty), 16u);
  EXPECT_EQ(offsetof(GfxDevice, constants), 24u);
  EXPECT_EQ(offsetof(GfxDevice, fetch), 24u + 512 * 16);
  EXPECT_EQ(sizeof(GfxTextureHeader), 52u);
  // A second create succeeds even without parameters or an out address, and the model still knows
  // the first device.
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kGfxCreateDevice, 0u, 1u, 0u, 1u, 0u, 0u), 0u);
  EXPECT_EQ(gfx_model().Device(memory, device), &Dev()) << "one device per run";
}

TEST_F(GfxStateTest, DirectShadowWritesAreSentWithTheNextDraw) {
  // Vertex register 32 and pixel register 11, as game code writes them.
  for (int i = 0; i < 4; ++i) {
    Dev().constants[32][i] = 1.5f + float(i);
    Dev().constants[256 + 11][i] = -2.0f;
  }
  // One bit stands for four registers, the highest bit for registers 0 to 3. Register 32 is in
  // block 8, so bit 55; pixel register 11 is in block 2, so bit 61.
  Dev().vertexConstantDirty = 0x0080000000000000ull;  // bit 63 - 32/4
  Dev().pixelConstantDirty = uint64_t(1) << (63 - 11 / 4);
  Dev().fetch[1].words[0] = 2u << kAddressUShift;
  // Fetch constants have one bit per slot, counted down from bit 31 although the mask is 64 bits
  // wide: slot 1 is bit 30.
  Dev().fetchConstantDirty = uint64_t(1) << (31 - 1);
  Draw();
  // The draw clears the bits it has sent; otherwise every later draw would send the same values
  // again.
  EXPECT_EQ(uint64_t(Dev().vertexConstantDirty), 0u);
  EXPECT_EQ(uint64_t(Dev().pixelConstantDirty), 0u);
  EXPECT_EQ(uint64_t(Dev().fetchConstantDirty), 0u);
  // A write without its dirty bit is not sent.
  Dev().constants[40][0] = 9.0f;
  Draw();
  RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), 2u);
  EXPECT_EQ(f.Constant(f.draws[0], 0, 32), (std::array<float, 4>{1.5f, 2.5f, 3.5f, 4.5f}));
  EXPECT_EQ(f.Constant(f.draws[0], 1, 11), (std::array<float, 4>{-2.0f, -2.0f, -2.0f, -2.0f}));
  // The back-end still has the first value, 0, because a draw goes by the dirty bits and does not
  // compare the registers.
  EXPECT_EQ(f.Constant(f.draws[1], 0, 40)[0], 0.0f);
  // Counted over the whole frame, so the second draw would show up here if it sent the slot again.
  size_t fetches = 0;
  for (const auto& c : f.commands) fetches += std::holds_alternative<rex::graphics::FetchCommand>(c);
  EXPECT_EQ(fetches, 1u) << "the fetch constant is sent once";
}

TEST_F(GfxStateTest, ConstantCallsMarkTheirBlocks) {
  uint32_t data = Block(6 * 16);
  for (uint32_t i = 0; i < 24; ++i) memory.Write<float>(data + 4 * i, float(i));
  Call(ctx, addr::kGfxSetShaderConstantsF, device, 6u, data, 6u);  // registers 6-11: blocks 1 and 2
  // Block 1 is registers 4 to 7 and block 2 registers 8 to 11, bits 62 and 61. Registers 4 and 5
  // were not set but share a block, so they are marked with it.
  EXPECT_EQ(uint64_t(Dev().vertexConstantDirty), (uint64_t(3) << 61));
  Call(ctx, addr::kGfxSetShaderConstantsFB, device, 0u, data, 1u);
  EXPECT_EQ(uint64_t(Dev().pixelConstantDirty), uint64_t(1) << 63);
  // Pixel register 0 lies at index 256 of the shared array.
  EXPECT_EQ(float(Dev().constants[256][2]), 2.0f);
  Draw();
  RecordedFrame f = Present();
  // Register 11 is the sixth of the vectors given, so it holds floats 20 to 23.
  EXPECT_EQ(f.Constant(f.draws[0], 0, 11), (std::array<float, 4>{20, 21, 22, 23}));
  EXPECT_EQ(f.Constant(f.draws[0], 1, 0), (std::array<float, 4>{0, 1, 2, 3}));
  // Frames carry state on: the next frame's draw sees the same registers.
  Draw();
  RecordedFrame g = Present();
  EXPECT_EQ(g.Constant(g.draws[0], 0, 11), (std::array<float, 4>{20, 21, 22, 23}));
}

// Each run of dirty blocks goes as one command, the last block and a
// whole mask included.
TEST_F(GfxStateTest, DirtyBlocksAreSentAsRuns) {
  struct Case {
    uint64_t mask;
    std::vector<std::pair<uint16_t, uint16_t>> runs;  // first register, count
  };
  // Bits 63 and 62 are blocks 0 and 1, so registers 0 to 7 in one run; bit 58 is block 5,
  // registers 20 to 23; bit 0 is block 63, registers 252 to 255. A full mask is the edge case, as
  // its run is 64 long and shifting a 64-bit value by 64 is undefined in C++.
  const Case cases[] = {
      {uint64_t(3) << 62 | uint64_t(1) << (63 - 5) | 1, {{0, 8}, {20, 4}, {252, 4}}},
      {~uint64_t(0), {{0, 256}}},
      {uint64_t(1) << 63 | 3, {{0, 4}, {248, 8}}},
  };
  for (const Case& c : cases) {
    // Each register holds its own number, so a value tells which register it came from.
    for (uint32_t r = 0; r < 256; ++r) Dev().constants[r][0] = float(r);
    Dev().vertexConstantDirty = c.mask;
    Draw();
    RecordedFrame f = Present();
    std::vector<std::pair<uint16_t, uint16_t>> runs;
    for (const auto& command : f.commands) {
      if (const auto* k = std::get_if<rex::graphics::ConstantsCommand>(&command); k && k->stage == 0) {
        runs.emplace_back(k->first, k->count);
        // Looks at the last register of the run: for registers 20 to 23 it must read 23, which
        // shows that both the offset and the length fit the data.
        EXPECT_EQ(f.floats[k->offset + 4 * (k->count - 1)], float(k->first + k->count - 1));
      }
    }
    EXPECT_EQ(runs, c.runs) << std::hex << c.mask;
  }
}

// A frame handed over in two lists keeps every constant command pointing
// at its own values in the frame's floats.
TEST_F(GfxStateTest, ConstantsOfALaterHandOverPointIntoTheFramesFloats) {
  uint32_t vb = Buffer(64, 0x11);
  uint32_t data = Block(16);
  GfxSetStreamSource(ctx, device, 0, vb, 0, 16, 1);
  // Each pass sets the register, draws from vb and then locks vb. The pending draw reads that
  // buffer, so each lock forces a hand-over.
  for (float value : {1.5f, 2.5f}) {
    memory.Write<float>(data, value);
    GfxSetShaderConstantsF(ctx, device, 4, data, 1);
    Draw();
    GfxLockBufferRange(ctx, vb, 0, 0, 0);  // hands the list over
  }
  RecordedFrame f = Present();
  // Two from the locks and one from the present.
  EXPECT_EQ(f.handovers, 3u);
  std::vector<float> sent;
  for (const auto& command : f.commands) {
    // Register 4 is the first of block 1, so the command that carries it begins exactly there.
    if (const auto* k = std::get_if<rex::graphics::ConstantsCommand>(&command); k && k->first == 4) {
      // The offset counts from the start of the frame's floats, not of its list; otherwise the
      // second command would point back at floats of an earlier list.
      sent.push_back(f.floats.at(k->offset));
    }
  }
  EXPECT_EQ(sent, (std::vector<float>{1.5f, 2.5f}));
}

// Frames past the kept ones take over the storage of the oldest; nothing
// of what its draws held shows in a later frame.
TEST_F(GfxStateTest, FramesPastTheKeptOnesHoldOnlyTheirOwnDraws) {
  uint32_t vb = Buffer(20 * 8, 0x44);
  uint32_t ib = GfxCreateIndexBuffer(ctx, 12, 0, 6, 0);
  uint32_t texture = GfxCreateTexture(ctx, 8, 8, 1, 1, 0, 0x18280106, 0, kTexture2D);
  GfxSetStreamSource(ctx, device, 0, vb, 0, 20, 1);
  GfxSetStreamSourceB(ctx, device, ib);
  GfxSetTexture(ctx, device, 0, texture, 0x80000000u);
  // Fills all the kept places with frames of two draws each, so the next present has to reuse the
  // oldest. Those draws have a texture, indices and vertices, all of which the reused storage must
  // lose.
  for (size_t frame = 0; frame < RecorderBackend::kKeptFrames; ++frame) {
    GfxDrawIndexedVertices(ctx, device, 4, 0, 0, 3);
    GfxDrawIndexedVertices(ctx, device, 4, 0, 0, 3);
    Present();
  }
  // Only the texture and the stream are unbound. The index buffer stays bound, so empty indices
  // below show that a draw without indices records none.
  GfxSetTexture(ctx, device, 0, 0, 0x80000000u);
  GfxSetStreamSource(ctx, device, 0, 0, 0, 0, 1);
  Draw();
  RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), 1u);
  EXPECT_TRUE(f.draws[0].samplers.empty());
  EXPECT_TRUE(f.draws[0].indices.empty());
  EXPECT_TRUE(f.draws[0].vertex_bytes.empty());
  EXPECT_EQ(f.handovers, 1u);
  EXPECT_TRUE(f.resolves.empty());
  const std::vector<RecordedFrame> kept = Recorder().frames();
  ASSERT_EQ(kept.size(), RecorderBackend::kKeptFrames);
  // Frame numbers run on without a gap, and just the oldest frame was given up.
  EXPECT_EQ(kept.back().frame, kept.front().frame + RecorderBackend::kKeptFrames - 1);
  // The second draw of the frame before the last: reusing one frame's storage must leave its
  // neighbours whole.
  const RecordedDraw& earlier = kept[kept.size() - 2].draws.at(1);
  // The index buffer was never written, so all three indices are 0. The draw then reads vertex 0
  // alone, 20 bytes.
  EXPECT_EQ(earlier.indices, (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(earlier.vertex_bytes, std::vector<uint8_t>(20, 0x44));
  ASSERT_NE(earlier.Sampler(0), nullptr);
  EXPECT_EQ(earlier.Sampler(0)->texture.address, texture);
}

TEST_F(GfxStateTest, EachStateCallIsDecodedAtTheDraw) {
  struct Case {
    const char* name;
    std::function<void(GfxStateTest&)> call;
    GfxRenderState word;
    uint32_t value;
  };
  uint32_t rect = Block(16);
  // The rectangle is 10, 20, 30, 40: the first word is the left edge and the last the bottom.
  for (uint32_t i = 0; i < 4; ++i) memory.Write<uint32_t>(rect + 4 * i, 10 * (i + 1));
  // These point sizes travel as the bits of a float in an integer word, so they are compared as
  // bits.
  const uint32_t half = std::bit_cast<uint32_t>(0.5f);
  const Case cases[] = {
      {"alpha test", [this](auto&) { GfxSetAlphaTestEnable(ctx, device, 1); }, kRsAlphaTestEnable, 1},
      {"alpha func", [this](auto&) { GfxSetAlphaFunc(ctx, device, 6); }, kRsAlphaFunc, 6},
      {"alpha ref", [this](auto&) { GfxSetRenderStateF(ctx, device, 128); }, kRsAlphaRef, 128},
      {"depth off", [this](auto&) { GfxSetDepthEnable(ctx, device, 0); }, kRsDepthEnable, 0},
      {"depth write", [this](auto&) { GfxSetDepthWriteEnable(ctx, device, 0); }, kRsDepthWriteEnable, 0},
      {"depth func", [this](auto&) { GfxSetDepthFunc(ctx, device, 1); }, kRsDepthFunc, 1},
      {"cull", [this](auto&) { GfxSetCullMode(ctx, device, 6); }, kRsCullMode, 6},
      {"fill", [this](auto&) { GfxSetFillMode(ctx, device, 37); }, kRsFillMode, 37},
      {"stencil", [this](auto&) { GfxSetStencilEnable(ctx, device, 1); }, kRsStencilEnable, 1},
      {"stencil func", [this](auto&) { GfxSetStencilFunc(ctx, device, 3); }, kRsStencilFunc, 3},
      {"stencil pass", [this](auto&) { GfxSetStencilPassOp(ctx, device, 2); }, kRsStencilPassOp, 2},
      {"stencil ref", [this](auto&) { GfxSetRenderStateFlagByte(ctx, device, 255); }, kRsStencilRef, 255},
      {"viewport off", [this](auto&) { GfxSetViewportEnable(ctx, device, 0); }, kRsViewportEnable, 0},
      {"clip on", [this](auto&) { GfxSetViewportControl(ctx, device, 1); }, kRsViewportControl, 1},
      {"clip rect", [this, rect](auto&) { GfxUpdateViewportRegisters(ctx, device, rect); }, kRsClipBottom, 40},
      {"point min", [this, half](auto&) { GfxSetRenderStateJ(ctx, device, half); }, kRsPointSizeMin, half},
      {"point max", [this, half](auto&) { GfxSetRenderStateK(ctx, device, half); }, kRsPointSizeMax, half},
      {"point sprite", [this](auto&) { GfxSetRenderStateM(ctx, device, 1); }, kRsPointSprite, 1},
      {"state I", [this](auto&) { GfxSetRenderStateI(ctx, device, 1); }, kRsStateI, 1},
      {"state L", [this](auto&) { GfxSetRenderStateL(ctx, device, 100); }, kRsStateL, 100},
  };
  // The cases share one device and nothing is reset between them, so each draw also carries the
  // state of the cases before it.
  for (const Case& c : cases) {
    RecordedDraw d = DrawWith([&] { c.call(*this); });
    EXPECT_EQ(d.State(c.word), c.value) << c.name;
  }
  // Everything set above is still in force at a later draw.
  RecordedDraw last = DrawWith([] {});
  EXPECT_EQ(last.State(kRsClipLeft), 10u);
  EXPECT_EQ(last.State(kRsFillMode), 37u);
}

TEST_F(GfxStateTest, BlendWordsAndEnable) {
  struct Case {
    const char* name;
    std::function<void(GfxStateTest&)> call;
    bool on;
    uint32_t word;
  };
  // The order matters, as later rows start from the word before them. From 0x00000001, source 6
  // gives 0x6, destination 7 goes in at bit 8 for 0x706, and operation 4 goes in at bit 5, adding
  // 0x80 for 0x786. The enable flag is kept apart from the word, so switching off and on loses no
  // factors.
  const Case cases[] = {
      {"opaque", [this](auto&) { GfxSetBlendControl(ctx, device, 0, 0x00010001); }, true, 0x00010001},
      {"additive", [this](auto&) { GfxSetBlendControl(ctx, device, 0, 0x01010101); }, true, 0x01010101},
      {"alpha", [this](auto&) { GfxSetBlendControl(ctx, device, 0, 0x07060706); }, true, 0x07060706},
      {"alpha over one", [this](auto&) { GfxSetBlendControl(ctx, device, 0, 0x01010706); }, true, 0x01010706},
      {"colour one", [this](auto&) { GfxSetBlendControl(ctx, device, 0, 0x00000001); }, true, 0x00000001},
      {"off keeps the word", [this](auto&) { GfxSetAlphaBlendEnable(ctx, device, 0); }, false, 0x00000001},
      {"on again", [this](auto&) { GfxSetAlphaBlendEnable(ctx, device, 1); }, true, 0x00000001},
      // The interface's modes: the colour fields change, alpha stays.
      {"source alpha", [this](auto&) { GfxSetSrcBlend(ctx, device, 6); }, true, 0x00000006},
      {"inverse source alpha", [this](auto&) { GfxSetDestBlend(ctx, device, 7); }, true, 0x00000706},
      {"reverse subtract", [this](auto&) { GfxSetBlendOp(ctx, device, 4); }, true, 0x00000786},
      {"add", [this](auto&) { GfxSetBlendOp(ctx, device, 0); }, true, 0x00000706},
  };
  for (const Case& c : cases) {
    RecordedDraw d = DrawWith([&] { c.call(*this); });
    EXPECT_EQ(d.BlendOn(), c.on) << c.name;
    EXPECT_EQ(d.State(kRsBlendControl), c.word) << c.name;
  }
}

// A fetch constant mixes fields of the texture with fields of the sampler. Binding must replace
// the first and keep the second, whether they were written into the record directly or set by
// calls, and before the bind or after it.
TEST_F(GfxStateTest, SetTextureKeepsTheSamplerFields) {
  uint32_t a = GfxCreateTexture(ctx, 64, 32, 1, 1, 0, 0x18280106, 0, kTexture2D);
  uint32_t b = GfxCreateTexture(ctx, 128, 1, 1, 1, 0, 0x1A20005A, 0, kTexture1D);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  // Address modes written before the bind (sampler 1) and after it (sampler 2).
  Dev().fetch[1].words[0] = (2u << kAddressUShift) | (2u << kAddressVShift);
  Dev().fetchConstantDirty = uint64_t(1) << 30;
  GfxSetSamplerStateA(ctx, device, 1, 1);
  GfxSetSamplerStateB(ctx, device, 1, 4);
  GfxSetSamplerStateE(ctx, device, 1, 4);
  GfxSetSamplerStateF(ctx, device, 1, std::bit_cast<uint32_t>(-0.5f));
  // The last argument is the slot's bit counted from the top: 0x40000000 for slot 1, 0x8000 for
  // slot 16.
  GfxSetTexture(ctx, device, 1, a, 0x80000000u >> 1);
  GfxSetTexture(ctx, device, 2, b, 0x80000000u >> 2);
  // The old word is read and added to, because the bind has already put fields into it that a
  // plain write would wipe out.
  Dev().fetch[2].words[0] = Dev().fetch[2].words[0] | (2u << kAddressVShift);
  Dev().fetch[2].words[3] = Dev().fetch[2].words[3] | (1u << kMipFilterShift);
  // Slot 2 is bit 29, added to the mask so that slots already marked stay marked.
  Dev().fetchConstantDirty = Dev().fetchConstantDirty | (uint64_t(1) << 29);
  GfxSetTexture(ctx, device, 16, b, 0x8000);
  Draw();
  RecordedDraw d = Present().draws.at(0);
  ASSERT_NE(d.Sampler(1), nullptr);
  const RecordedSampler& s1 = *d.Sampler(1);
  EXPECT_EQ(s1.texture.address, a);
  EXPECT_EQ(s1.width, 64u);
  EXPECT_EQ(s1.AddressU(), 2u);
  EXPECT_EQ(s1.AddressV(), 2u);
  EXPECT_EQ(s1.MinFilter(), 1u);
  EXPECT_EQ(s1.MagFilter(), 2u) << "anisotropic";
  EXPECT_EQ(s1.MaxAnisotropy(), 4u);
  EXPECT_EQ(s1.LodBias(), -0.5f);
  // The base address word comes from the texture's header, while the filters above came from the
  // sampler calls: both halves met in one constant.
  EXPECT_EQ(s1.fetch[kFetchBaseWord], memory.View<GfxTextureHeader>(a)->fetch.words[kFetchBaseWord]);
  ASSERT_NE(d.Sampler(2), nullptr);
  EXPECT_EQ(d.Sampler(2)->AddressV(), 2u);
  EXPECT_EQ(d.Sampler(2)->MipFilter(), 1u);
  EXPECT_EQ(d.Sampler(2)->dimension, kTexture1D);
  ASSERT_NE(d.Sampler(16), nullptr) << "the first vertex sampler";
  EXPECT_EQ(d.Sampler(16)->texture.address, b);
  // Binding another texture keeps the address modes; unbinding leaves none.
  GfxSetTexture(ctx, device, 1, b, 0x40000000);
  GfxSetTexture(ctx, device, 2, 0, 0x20000000);
  Draw();
  RecordedDraw e = Present().draws.at(0);
  EXPECT_EQ(e.Sampler(1)->texture.address, b);
  EXPECT_EQ(e.Sampler(1)->AddressU(), 2u);
  EXPECT_EQ(e.Sampler(2), nullptr);
}

TEST_F(GfxStateTest, BindingsAndVertexBytesAtEachKindOfDraw) {
  uint32_t vb = Buffer(20 * 8, 0);
  uint32_t data = GfxLockBufferRange(ctx, vb, 0, 0, 0);
  // Every byte holds its own offset in the buffer, so the first recorded byte tells where a draw
  // began to read.
  for (uint32_t i = 0; i < 20 * 8; ++i) memory.Write<uint8_t>(data + i, uint8_t(i));
  uint32_t ib = GfxCreateIndexBuffer(ctx, 12, 0, 6, 0);
  uint32_t idx = GfxLockBufferB(ctx, ib, 0, 0, 0);
  for (uint32_t i = 0; i < 3; ++i) memory.Write<uint32_t>(idx + 4 * i, 5 - i);  // 5, 4, 3
  uint32_t surface = GfxCreateTextureB(ctx, 1024, 512, 0x18280106, 1, 0);
  uint32_t depth = GfxCreateTextureB(ctx, 1024, 512, 0x2D200196, 1, 0);
  GfxSetRenderTarget(ctx, device, 0, surface);
  GfxSetDepthStencilSurface(ctx, device, depth);
  GfxSetStreamSource(ctx, device, 0, vb, 20, 20, 1);
  GfxSetStreamSourceB(ctx, device, ib);
  // The base of -1 turns the indices 5, 4, 3 into 4, 3, 2. The lowest vertex, 2, lies at 20 + 2 *
  // 20 = 60, and three vertices of 20 bytes make the 60 bytes expected.
  GfxDrawIndexedVertices(ctx, device, 4, -1, 0, 3);
  // Starts at vertex 2 without indices, so it reads from byte 60 again, but two vertices, 40
  // bytes.
  GfxDrawVerticesB(ctx, device, 1, 2, 2);
  // Gives room for 4 vertices of 16 bytes. They have to be written before GfxDrawPrologue, which
  // closes the open draw and makes it count.
  uint32_t room = GfxDrawVertices(ctx, device, 13, 4, 16);
  ASSERT_NE(room, 0u);
  memory.Fill(room, 0x5A, 64);
  GfxDrawPrologue(ctx, device);
  GfxSetRenderTarget(ctx, device, 0, 0);  // a depth-only pass
  // No vertices are needed: only the bindings in force at this draw are checked.
  Draw(0);
  RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), 4u);
  const RecordedDraw& indexed = f.draws[0];
  EXPECT_EQ(indexed.Bound(BindSlot::kColourTarget).address, surface);
  EXPECT_EQ(indexed.Bound(BindSlot::kDepthStencil).address, depth);
  EXPECT_EQ(indexed.indices, (std::vector<uint32_t>{4, 3, 2}));
  ASSERT_EQ(indexed.vertex_bytes.size(), 60u) << "vertices 2 to 4 from offset 20";
  EXPECT_EQ(indexed.vertex_bytes[0], 60u);
  const RecordedDraw& stream = f.draws[1];
  EXPECT_EQ(stream.draw.primitive, 1u);
  ASSERT_EQ(stream.vertex_bytes.size(), 40u);
  EXPECT_EQ(stream.vertex_bytes[0], 60u);
  const RecordedDraw& inl = f.draws[2];
  EXPECT_EQ(inl.draw.kind, DrawKind::kInline);
  EXPECT_EQ(inl.vertex_bytes, std::vector<uint8_t>(64, 0x5A));
  EXPECT_EQ(f.draws[3].Bound(BindSlot::kColourTarget).address, 0u);
  EXPECT_EQ(f.draws[3].Bound(BindSlot::kDepthStencil).address, depth);
}

// Draws of one hand-over read overlapping vertex ranges (inside the one
// before, running past it, before it) and alternate textures: each keeps
// its own bytes and headers.
TEST_F(GfxStateTest, OverlappingDrawsOfAHandOverKeepTheirOwnBytes) {
  uint32_t vb = Buffer(16 * 10, 0);
  uint32_t data = GfxLockBufferRange(ctx, vb, 0, 0, 0);
  for (uint32_t i = 0; i < 16 * 10; ++i) memory.Write<uint8_t>(data + i, uint8_t(i));
  const uint32_t small = GfxCreateTexture(ctx, 8, 8, 1, 1, 0, 0x18280106, 0, kTexture2D);
  const uint32_t large = GfxCreateTexture(ctx, 32, 16, 1, 1, 0, 0x18280106, 0, kTexture2D);
  GfxSetStreamSource(ctx, device, 0, vb, 0, 16, 1);
  struct Case {
    uint32_t start, count, texture;
  };
  // The ranges are vertices 2-5, 3-4, 4-8, 0-2, 1 and 9. They cover a range inside an earlier one,
  // one that runs past the end, one that begins before the start and one beyond them all, so any
  // sharing of copied bytes has to get each offset right.
  const Case cases[] = {{2, 4, small}, {3, 2, small}, {4, 5, large}, {0, 3, large}, {1, 1, small}, {9, 1, small}};
  for (const Case& c : cases) {
    GfxSetTexture(ctx, device, 0, c.texture, 0x80000000u);
    GfxDrawVerticesB(ctx, device, 1, c.start, c.count);
  }
  // No lock comes between the draws, so they all go over in this one present.
  const RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::vector<uint8_t> expected(16 * cases[i].count);
    // Vertex 4 begins at byte 64, for example. The buffer has 160 bytes, so no offset wraps in a
    // byte and each value is unique.
    for (size_t b = 0; b < expected.size(); ++b) expected[b] = uint8_t(16 * cases[i].start + b);
    EXPECT_EQ(f.draws[i].vertex_bytes, expected) << "draw " << i;
    ASSERT_NE(f.draws[i].Sampler(0), nullptr);
    EXPECT_EQ(f.draws[i].Sampler(0)->width, cases[i].texture == small ? 8u : 32u) << "draw " << i;
  }
}

TEST_F(GfxStateTest, InlineRegionFullGivesNoRoom) {
  // One vertex more than the region holds. The refusal opens no draw, so the closing call after it
  // has nothing to record.
  EXPECT_EQ(GfxDrawVertices(ctx, device, 4, GfxModel::kInlineRegionSize / 16 + 1, 16), 0u);
  GfxDrawPrologue(ctx, device);  // nothing is open: no draw
  // Two halves fill the region to the last byte, so after them not even a single vertex of 16
  // bytes fits.
  uint32_t half = GfxModel::kInlineRegionSize / 2;
  EXPECT_NE(GfxDrawVertices(ctx, device, 4, half / 16, 16), 0u);
  GfxDrawPrologue(ctx, device);
  EXPECT_NE(GfxDrawVertices(ctx, device, 4, half / 16, 16), 0u);
  GfxDrawPrologue(ctx, device);
  EXPECT_EQ(GfxDrawVertices(ctx, device, 4, 1, 16), 0u);
  // Refused requests leave no trace in the frame, only the two that got room.
  EXPECT_EQ(Present().draws.size(), 2u);
  EXPECT_NE(GfxDrawVertices(ctx, device, 4, 1, 16), 0u) << "the region is free again after the present";
}

TEST_F(GfxStateTest, LockOfAPendingBufferHandsTheCommandsOverFirst) {
  uint32_t vb = Buffer(64, 0x11);
  uint32_t other = Buffer(64, 0x22);
  // Only vb is bound, so the pending draw reads this buffer and not the other one.
  GfxSetStreamSource(ctx, device, 0, vb, 0, 16, 1);
  Draw();
  GfxLockBufferRange(ctx, other, 0, 0, 0);
  EXPECT_EQ(Recorder().current().handovers, 0u) << "no pending command reads that buffer";
  // The game may write through the address as soon as it has it. The draw before must have taken
  // its bytes by then, or it would show the 0x33 written next.
  uint32_t data = GfxLockBufferRange(ctx, vb, 0, 0, 0);
  EXPECT_EQ(Recorder().current().handovers, 1u);
  memory.Fill(data, 0x33, 64);
  Draw();
  RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), 2u);
  EXPECT_EQ(f.draws[0].vertex_bytes, std::vector<uint8_t>(64, 0x11)) << "read before the lock returned";
  EXPECT_EQ(f.draws[1].vertex_bytes, std::vector<uint8_t>(64, 0x33));
  EXPECT_EQ(f.handovers, 2u);
  EXPECT_EQ(f.draws[1].Bound(BindSlot::kVertexStream).address, vb) << "state carries across hand-overs";
}

TEST_F(GfxStateTest, SurfaceReferencesAreCounted) {
  uint32_t surface = GfxCreateTextureB(ctx, 320, 180, 0x18280106, 0, 0);
  GfxSetRenderTarget(ctx, device, 0, surface);
  EXPECT_EQ(Call<uint32_t>(ctx, addr::kGfxGetRenderTarget, device, 0u), surface);
  // Read after the surface was created, bound and fetched once. Two releases bring it to 0 while
  // it is still bound, so the binding does not keep it alive.
  EXPECT_EQ(memory.View<GfxSurface>(surface)->refs, 2u);
  EXPECT_EQ(GfxGetDepthStencilSurface(ctx, device), 0u) << "none bound";
  EXPECT_EQ(GfxResourceRelease(ctx, surface), 1u);
  EXPECT_EQ(GfxResourceRelease(ctx, surface), 0u);
  // The count stays at 0 and does not wrap round.
  EXPECT_EQ(GfxResourceRelease(ctx, surface), 0u) << "a released resource is none";
  EXPECT_EQ(GfxGetRenderTarget(ctx, device, 0), 0u) << "the released surface is no longer handed out";
}

TEST_F(GfxStateTest, TileSizes) {
  struct Case {
    uint32_t w, h, msaa, tiles;
  };
  // A tile covers 80 by 16 pixels without multisampling, 80 by 8 for type 1 and 40 by 8 for type
  // 2, and both directions round up. 1024 by 512 of type 1 is 12.8, so 13, times 64; 81 by 17
  // needs a second tile each way, so 4.
  const Case cases[] = {
      {1280, 720, 0, 16 * 45}, {1024, 512, 1, 13 * 64}, {512, 256, 1, 7 * 32},
      {320, 180, 2, 8 * 23},   {80, 16, 0, 1},          {81, 17, 0, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call<uint32_t>(ctx, addr::kGfxSurfaceTileSize, c.w, c.h, 0x18280106u, c.msaa), c.tiles)
        << c.w << " x " << c.h << " type " << c.msaa;
  }
}

TEST_F(GfxStateTest, TextureHeadersOverOtherMemory) {
  uint32_t depth = GfxCreateTexture(ctx, 1024, 512, 1, 1, 0, 0x2D200196, 0, kTexture2D);
  ASSERT_NE(depth, 0u);
  uint32_t header = Block(52);
  // Writes a header into memory the test owns, with no texel memory of its own; the base is added
  // later.
  Call(ctx, addr::kXgrSetTextureHeader, 1024u, 512u, 1u, 0u, 0x18280186u, 0u, 0u, 4096u, header);
  const GfxTextureHeader* h = memory.View<GfxTextureHeader>(header);
  EXPECT_EQ(h->format, 0x18280186u);
  EXPECT_EQ(h->pitch, 4096u);
  // The low bits of the word are flags and no part of the address, so they are masked off before
  // the base is lent to another header.
  uint32_t base = memory.View<GfxTextureHeader>(depth)->fetch.words[kFetchBaseWord] & ~kFetchFlagBits;
  memory.View<GfxTextureHeader>(header)->fetch.words[kFetchBaseWord] = 0x00000ABC;  // flag bits
  // Moving the base must add to the address part and leave the flags, here 0xABC, as they were.
  Call(ctx, addr::kXgrOffsetFetchBase, header, base, 0u);
  EXPECT_EQ(h->fetch.words[kFetchBaseWord], base | 0xABC);
  // The header is a texture like any: lockable, bindable, over the depth texels.
  uint32_t record = Block(12);
  GfxLockTextureRect(ctx, header, 0, record, 0, 0);
  // The two lock calls fill their records differently: this one puts the address at +8, the other
  // at +4.
  EXPECT_EQ(memory.Read<uint32_t>(record + 8), base);
  uint32_t recordB = Block(12);
  GfxLockTextureRectB(ctx, depth, 0, recordB, 0, 0);
  EXPECT_EQ(memory.Read<uint32_t>(recordB + 4), base);
  // A mip address moves only with more than one level.
  uint32_t mipped = Block(52);
  XgrSetTextureHeader(ctx, 64, 64, 2, 0, 0x18280106, 0, 0, 0, mipped);
  // An offset of 0x4000 with two flag bits. Adding 0xA0100000 gives 0xA0104003, the flags again
  // unchanged.
  memory.View<GfxTextureHeader>(mipped)->fetch.words[kFetchMipWord] = 0x4000 | 0x3;
  XgrOffsetFetchBase(ctx, mipped, 0xA0100000, 0xA0100000);
  EXPECT_EQ(memory.View<GfxTextureHeader>(mipped)->fetch.words[kFetchMipWord], 0xA0104003u);
}

TEST_F(GfxStateTest, UnknownFormatWordIsRefusedWithALine) {
  // Has to exist before the calls, since it captures only what is logged during its life.
  rex::LogCapture log;
  EXPECT_EQ(GfxCreateTexture(ctx, 16, 16, 1, 1, 0, 0x12345678, 0, kTexture2D), 0u);
  EXPECT_EQ(GfxCreateTextureB(ctx, 16, 16, 0x12345678, 0, 0), 0u);
  EXPECT_TRUE(log.Contains("0x12345678"));
  // A known format still works for a volume 64 deep, so the refusals above come from the format
  // word.
  EXPECT_NE(GfxCreateTexture(ctx, 64, 64, 64, 1, 0, 0x18280086, 0, kTextureVolume), 0u);
}

TEST_F(GfxStateTest, NullAndUnknownHandlesChangeNothing) {
  // A readable address that holds no resource: the model has to reject it by what it knows, as
  // reading it does not fail.
  uint32_t junk = Block(64);
  memory.Write<uint32_t>(junk, 0x7777);
  uint32_t surface = GfxCreateTextureB(ctx, 64, 64, 0x18280106, 0, 0);
  GfxSetRenderTarget(ctx, device, 0, surface);
  // Comes after a good bind, so the recorded target shows whether a bad handle leaves the old one
  // or clears it.
  GfxSetRenderTarget(ctx, device, 0, junk);
  GfxSetTexture(ctx, device, 0, junk, 0x80000000u);
  GfxSetVertexShader(ctx, device, junk);
  GfxSetStreamSource(ctx, device, 0, 0xDEADBEE0u, 0, 16, 1);
  GfxSetTexture(ctx, 0, 0, 0, 0x80000000u);  // no device
  uint32_t record = Block(12);
  // Filled with a pattern, so any write into the record would show.
  memory.Fill(record, 0xEE, 12);
  GfxLockTextureRect(ctx, 0, 0, record, 0, 0);
  EXPECT_EQ(memory.Read<uint32_t>(record + 8), 0xEEEEEEEEu) << "a lock of texture 0 writes nothing";
  EXPECT_EQ(GfxLockBufferRange(ctx, junk, 0, 0, 0), 0u);
  EXPECT_EQ(GfxResourceRelease(ctx, junk), 0u);
  // The release did not count down or mark a word in memory that is no resource.
  EXPECT_EQ(memory.Read<uint32_t>(junk), 0x7777u);
  GfxResolve(ctx, device, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0);  // into texture 0: nothing
  Draw();
  RecordedFrame f = Present();
  EXPECT_TRUE(f.resolves.empty());
  ASSERT_EQ(f.draws.size(), 1u);
  EXPECT_EQ(f.draws[0].Bound(BindSlot::kColourTarget).address, surface);
  EXPECT_TRUE(f.draws[0].samplers.empty());
  EXPECT_EQ(f.draws[0].Bound(BindSlot::kVertexStream).address, 0u);
}

TEST_F(GfxStateTest, ClearResolveAndPresentAreCommands) {
  uint32_t front = GfxCreateTexture(ctx, 1280, 720, 1, 1, 0, 0x18280106, 0, kTexture2D);
  uint32_t surface = GfxCreateTextureB(ctx, 1280, 720, 0x18280106, 0, 0);
  GfxSetRenderTarget(ctx, device, 0, surface);
  Call(ctx, addr::kGfxClear, device, 0u, 0u, 63u, 0xFF000000u, 1.0f, 0u);
  uint32_t colour = Block(16);
  memory.Write<float>(colour, 0.25f);
  // The source is not among the arguments: the resolve takes the bound render target, which is why
  // it has to be set first.
  GfxResolve(ctx, device, 0x100, 0, front, 0, 0, 0, colour, 1.0f, 255, 0);
  // Compared as a difference, so it does not matter how many frames the platform has counted
  // already.
  uint64_t presented_before = platform().gfx().presented_frames();
  GfxPresent(ctx, device, front, 0);
  RecordedFrame f = *Recorder().last_frame();
  ASSERT_EQ(f.clears.size(), 1u);
  EXPECT_EQ(f.clears[0].flags, 63u);
  EXPECT_EQ(f.clears[0].colour, 0xFF000000u);
  ASSERT_EQ(f.resolves.size(), 1u);
  EXPECT_EQ(f.resolves[0].source.address, surface);
  EXPECT_EQ(f.resolves[0].texture.address, front);
  EXPECT_EQ(f.resolves[0].clear_colour[0], 0.25f);
  ASSERT_TRUE(f.present.has_value());
  EXPECT_EQ(f.present->texture.address, front);
  // The recorder numbers its frames from 0, and an empty present still makes a frame of its own.
  EXPECT_EQ(f.frame, 0u);
  GfxPresent(ctx, device, front, 0);
  EXPECT_EQ(Recorder().last_frame()->frame, 1u);
  EXPECT_EQ(platform().gfx().presented_frames(), presented_before + 2);
}

// An address can be reused, so it does not identify a texture by itself. The generation tells a
// back-end that whatever it keeps for this address belongs to an earlier texture.
TEST_F(GfxStateTest, ReleasedAndRemadeTextureIsANewGeneration) {
  uint32_t a = GfxCreateTexture(ctx, 8, 8, 1, 1, 0, 0x18280106, 0, kTexture2D);
  GfxSetTexture(ctx, device, 0, a, 0x80000000u);
  Draw();
  RecordedFrame f = Present();
  rex::graphics::ResourceRef first = f.draws[0].Sampler(0)->texture;
  GfxResourceRelease(ctx, a);
  uint32_t b = GfxCreateTexture(ctx, 8, 8, 1, 1, 0, 0x18280106, 0, kTexture2D);
  // Without the same address the generations would prove nothing, so the test stops here if the
  // heap gives another.
  ASSERT_EQ(b, a) << "the heap gives the address back";
  GfxSetTexture(ctx, device, 0, b, 0x80000000u);
  Draw();
  rex::graphics::ResourceRef second = Present().draws[0].Sampler(0)->texture;
  EXPECT_EQ(second.address, first.address);
  EXPECT_NE(second.generation, first.generation);
}

// The texture binds of a draw reach the model under the draw's lock, each
// as its call made it: two headers first seen by their binds are met in the
// calls' order, whichever binding is left at the draw.
TEST_F(GfxStateTest, TextureBindsBeforeADrawApplyInTheirOrder) {
  const uint32_t first = Block(52), second = Block(52);
  // Built by hand and not by a create call, so the model first learns of each header when it is
  // bound.
  XgrSetTextureHeader(ctx, 8, 8, 1, 0, 0x18280106, 0, 0, 0, first);
  XgrSetTextureHeader(ctx, 8, 8, 1, 0, 0x18280106, 0, 0, 0, second);
  GfxSetTexture(ctx, device, 0, first, 0);
  // Replaces the first header in slot 0 before any draw uses it. If only the bindings left at the
  // draw were applied, slot 0 would bring in the second header first and the generations would
  // come out the other way round.
  GfxSetTexture(ctx, device, 0, second, 0);
  GfxSetTexture(ctx, device, 1, first, 0);
  Draw();
  const RecordedFrame f = Present();
  ASSERT_EQ(f.draws.size(), 1u);
  ASSERT_TRUE(f.draws[0].Sampler(0) && f.draws[0].Sampler(1));
  const rex::graphics::ResourceRef s0 = f.draws[0].Sampler(0)->texture, s1 = f.draws[0].Sampler(1)->texture;
  EXPECT_EQ(s0.address, second);
  EXPECT_EQ(s1.address, first);
  EXPECT_LT(s1.generation, s0.generation) << "the first header was met at the first bind";
}

// A back-end attached while the game runs has seen none of the state the
// game set before: the next draw sends all of it.
TEST_F(GfxStateTest, ABackEndAttachedLateIsSentTheWholeState) {
  uint32_t vb = Buffer(64, 0x11);
  uint32_t ib = GfxCreateIndexBuffer(ctx, 12, 0, 6, 0);
  GfxSetStreamSource(ctx, device, 0, vb, 0, 16, 1);
  GfxSetStreamSourceB(ctx, device, ib);
  GfxSetCullMode(ctx, device, 6);
  uint32_t constants = Block(16);
  memory.Write<float>(constants, 2.5f);
  GfxSetShaderConstantsF(ctx, device, 8, constants, 1);
  // This draw sends the state to the first back-end and clears the dirty bits, so the bits alone
  // would leave nothing for the late one.
  Draw();
  Present();
  auto late = std::make_shared<RecorderBackend>();
  gfx_model().set_backend(late);
  Draw();
  GfxPresent(ctx, device, 0, 0);
  // Detached before the checks; the test still holds the recorder through its shared pointer, so
  // its frames stay readable.
  gfx_model().set_backend(nullptr);
  ASSERT_TRUE(late->last_frame());
  const RecordedFrame f = *late->last_frame();
  ASSERT_EQ(f.draws.size(), 1u);
  const RecordedDraw& d = f.draws[0];
  EXPECT_EQ(d.Bound(BindSlot::kVertexStream).address, vb);
  EXPECT_EQ(d.Bound(BindSlot::kIndexBuffer).address, ib);
  EXPECT_EQ(d.stream_stride, 16u);
  EXPECT_EQ(d.State(kRsCullMode), 6u);
  // No call here sets the depth function, so the resend must cover words the game never touched as
  // well as the changed ones.
  EXPECT_EQ(d.State(kRsDepthFunc), 3u) << "a word still at its first value";
  EXPECT_EQ(f.Constant(d, 0, 8)[0], 2.5f) << "vertex constant 8 sent again";
}

}  // namespace
}  // namespace zt::console::testing
