// The shader container's writer and validating reader, and shader creation
// and linking over them.
#include <bit>
#include <functional>

#include "console/gfx/gfx.h"
#include "console/gfx/gfx_model.h"
#include "console/gfx/gfx_shaders.h"
#include "console/gfx/shader_container.h"
#include "runtime/rex/graphics/graphics_controls.h"
#include "runtime/rex/logging.h"
#include "tests/console/console_fixture.h"

namespace zt::console::testing {
namespace {

// Programs in one test take different offsets from this tag, so that their keys differ.
constexpr uint32_t kTag = 0x54000042;

// A vertex program with every part: two constants of one type and a
// sampler, literal values, three inputs, two interpolators, outputs.
ShaderProgram FullVertexProgram(uint32_t tag = kTag) {
  ShaderProgram p;
  p.vertex = true;
  // Given out of name order on purpose: the writer has to sort them. The matrices take four
  // registers each, world 4 to 7 and view 0 to 3.
  p.constants = {{"world", kRegisterSetFloat4, 4, 4, {kClassMatrixColumns, kTypeFloat, 4, 4, 1}},
                 {"view", kRegisterSetFloat4, 0, 4, {kClassMatrixColumns, kTypeFloat, 4, 4, 1}},
                 {"s_Tex", kRegisterSetSampler, 0, 1, {kClassObject, kTypeSampler2D, 1, 1, 1}}};
  std::array<float, 16> literals{};
  // One value that is not zero, away from the start, shows that the block of sixteen floats keeps
  // its order.
  literals[12] = 0.5f;
  p.literals = literals;
  // Six instructions of 12 bytes, numbered 0 to 5; the inputs and outputs below refer to them by
  // number.
  p.microcode = TaggedMicrocode(tag, 6);
  p.program_word2 = 0x00410003;
  // Each input names its fetch instruction, then usage and index: position 0, texture coordinate 0
  // and colour 1.
  p.inputs = {InputWord(1, 0, 0), InputWord(2, 5, 0), InputWord(3, 10, 1)};
  // Usage, index, register and component mask. Mask 3 has two components and mask 15 has four, six
  // in all.
  p.interpolators = {InterpolatorWord(5, 0, 0, 3), InterpolatorWord(10, 0, 1, 15)};
  // Outputs refer to instructions 4 and 5, the last with a flag set on it.
  p.outputs = {4, 5 | kOutputLastOfRegister};
  return p;
}

ShaderProgram PixelProgram(std::vector<uint32_t> interpolators, uint32_t tag = kTag + 1) {
  ShaderProgram p;
  p.vertex = false;
  // Two instructions and no literals, so the microcode starts the physical part.
  p.microcode = TaggedMicrocode(tag, 2);
  p.interpolators = std::move(interpolators);
  return p;
}

void Put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) {
  // Container words are big-endian: the highest byte goes to the lowest offset.
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}
uint32_t Get32(const std::vector<uint8_t>& b, uint32_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

TEST(ShaderContainer, WhatIsWrittenReadsBack) {
  const ShaderProgram p = FullVertexProgram();
  const std::vector<uint8_t> bytes = WriteShaderContainer(p);
  std::string error;
  std::optional<ShaderContainerInfo> info = ReadShaderContainer(bytes, &error);
  ASSERT_TRUE(info) << error;
  EXPECT_EQ(info->virtual_size + info->physical_size, bytes.size());
  // Sixteen literal floats take 64 bytes and come first, then six instructions of 12 bytes: 136 in
  // all, with the microcode at 64.
  EXPECT_EQ(info->physical_size, 64u + 6 * 12);
  EXPECT_EQ(info->microcode_offset, 64u);
  EXPECT_EQ(info->microcode_size, 72u);
  const ShaderProgram& r = info->program;
  EXPECT_TRUE(r.vertex);
  ASSERT_EQ(r.constants.size(), 3u);
  // Sorted by name in byte order: upper case first.
  EXPECT_EQ(r.constants[0].name, "s_Tex");
  EXPECT_EQ(r.constants[1].name, "view");
  EXPECT_EQ(r.constants[2].name, "world");
  EXPECT_EQ(r.constants[2].register_index, 4u);
  EXPECT_EQ(r.constants[0].register_set, kRegisterSetSampler);
  EXPECT_EQ(r.constants[1].type, (ShaderType{kClassMatrixColumns, kTypeFloat, 4, 4, 1}));
  // The two matrices share one type record.
  const uint32_t table = 40;
  // After a head of 28 bytes the table has entries of 20, each with its type offset at 12. Entries
  // 1 and 2 are view and world, and equal offsets mean a shared record.
  EXPECT_EQ(Get32(bytes, table + 28 + 20 + 12), Get32(bytes, table + 28 + 40 + 12));
  EXPECT_EQ(r.creator, "2.0.5426.0");
  ASSERT_TRUE(r.literals);
  EXPECT_EQ((*r.literals)[12], 0.5f);
  EXPECT_EQ(r.inputs, p.inputs);
  EXPECT_EQ(r.interpolators, p.interpolators);
  EXPECT_EQ(r.outputs, p.outputs);
  EXPECT_EQ(r.leading_word, 0x290u);
  EXPECT_EQ(r.microcode, p.microcode);
  // With tagged microcode the key follows from the tag alone and can be worked out without the
  // container.
  EXPECT_EQ(ShaderKey(bytes, *info), TaggedShaderKey(kTag));
  // The interpolator summary: two words, six components.
  const uint32_t program_info = Get32(bytes, 24);
  // The count of two is stored twice, in the low bits and from bit 5, and the six components from
  // bit 10: 2 + 64 + 6144 = 6210.
  EXPECT_EQ(Get32(bytes, program_info + 20), 2u | 2u << 5 | 6u << 10);
}

// Every size, offset and list length is checked against the container.
TEST(ShaderContainer, TheReaderRefusesBrokenContainers) {
  const std::vector<uint8_t> good = WriteShaderContainer(FullVertexProgram());
  // The undamaged container must be accepted, or the refusals below would prove nothing.
  ASSERT_TRUE(ReadShaderContainer(good));
  // The header words used here are the virtual size at 4, the definitions offset at 20 and the
  // program info offset at 24. The constant table starts at 40, right after its length word.
  const uint32_t vs = Get32(good, 4);
  const uint32_t defs = Get32(good, 20);
  const uint32_t info = Get32(good, 24);
  const uint32_t table = 40;
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Each entry breaks one rule, mostly by the smallest step. A virtual size 2 too large is no
  // whole number of words; 4 too large is, but overruns the container. A microcode length of 70 is
  // no multiple of 12; 84 is, but 64 + 84 = 148 exceeds the physical 136.
  const Case cases[] = {
      {"magic", [](auto& b) { Put32(b, 0, 0x102A1102); }},
      {"virtual size not whole words", [&](auto& b) { Put32(b, 4, vs + 2); }},
      {"virtual size past the end", [&](auto& b) { Put32(b, 4, vs + 4); }},
      {"total over the limit", [](auto& b) { Put32(b, 8, kMaxContainerBytes); }},
      {"cut short", [](auto& b) { b.resize(b.size() - 4); }},
      {"constant table offset", [&](auto& b) { Put32(b, 16, vs); }},
      {"constant table length", [&](auto& b) { Put32(b, 36, vs); }},
      {"constant count", [&](auto& b) { Put32(b, table + 12, 1000); }},
      {"name offset", [&](auto& b) { Put32(b, table + 28, 4000); }},
      {"type offset", [&](auto& b) { Put32(b, table + 28 + 12, 4000); }},
      {"creator without its end",
       [&](auto& b) {
         const uint32_t length = Get32(b, 36);
         // From the creator's offset to the end of the table each byte becomes a letter, so a
         // search for the terminator must stop at the table's length.
         for (uint32_t at = table + Get32(b, table + 4); at < table + length; ++at) b[at] = 'x';
       }},
      {"definitions offset", [&](auto& b) { Put32(b, 20, vs - 8); }},
      {"definition values past the physical part", [&](auto& b) { Put32(b, defs + 24, 4096); }},
      {"program info offset", [&](auto& b) { Put32(b, 24, vs - 8); }},
      {"microcode length not whole instructions", [&](auto& b) { Put32(b, info + 4, 70); }},
      {"microcode past the physical part", [&](auto& b) { Put32(b, info + 4, 12 * 7); }},
      {"no leading word", [&](auto& b) { Put32(b, info + 24, 0); }},
      {"too many inputs", [&](auto& b) { Put32(b, info + 28, kMaxShaderInputs + 1); }},
      {"lists past the header part", [&](auto& b) { Put32(b, info + 32, 40); }},
      {"input fetch past the microcode", [&](auto& b) { Put32(b, info + 40, InputWord(6, 0, 0)); }},
      {"output past the microcode", [&](auto& b) { Put32(b, vs - 4, 6); }},
  };
  for (const Case& c : cases) {
    // Damage is done to a fresh copy, so no case carries over into the next.
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    std::string error;
    EXPECT_FALSE(ReadShaderContainer(bad, &error)) << c.name;
    // A refusal must also say why.
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(ShaderContainer, AnUntaggedProgramIsKnownByAHashOfItsBytes) {
  ShaderProgram p = FullVertexProgram();
  // The first microcode word carries the tag; without it the key has to come from the bytes.
  p.microcode[0] = 0x12345678;  // not our tag
  std::vector<uint8_t> a = WriteShaderContainer(p);
  std::vector<uint8_t> b = a;
  // The physical part ends the container and the microcode ends that part, so the last byte
  // belongs to an instruction.
  b[b.size() - 1] ^= 1;  // one microcode bit
  const uint64_t ka = ShaderKey(a, *ReadShaderContainer(a));
  const uint64_t kb = ShaderKey(b, *ReadShaderContainer(b));
  EXPECT_NE(ka, kb);
  // Tagged keys have this value in their upper half, so a hashed key that shared it would be
  // mistaken for one.
  EXPECT_NE(ka >> 32, kShaderTagMagic);
  EXPECT_EQ(ka, ShaderKey(a, *ReadShaderContainer(a)));
}

class ShaderCreationTest : public ConsoleTest {
 protected:
  ShaderCreationTest() { rex::RegisterLogCategory("core"); }
  // Puts a container into console memory and returns its address, the form in which the creation
  // calls take it.
  uint32_t Lay(const std::vector<uint8_t>& bytes) {
    uint32_t a = Block(uint32_t(bytes.size()));
    memory.WriteBytes(a, bytes.data(), uint32_t(bytes.size()));
    return a;
  }
  // A declaration of (usage, index) elements in stream 0, 16 bytes apart.
  uint32_t Declaration(std::vector<std::pair<uint8_t, uint8_t>> usages) {
    // Elements are 12 bytes, with one more for the end mark.
    uint32_t list = Block(12 * uint32_t(usages.size() + 1));
    for (size_t i = 0; i < usages.size(); ++i) {
      const uint32_t e = list + 12 * uint32_t(i);
      // Each element holds its offset at 2, format at 4, usage at 9 and usage index at 10. The
      // third one, for example, has offset 32.
      memory.Write<uint16_t>(e + 2, uint16_t(16 * i));
      memory.Write<uint32_t>(e + 4, 0x001A23A6);
      memory.Write<uint8_t>(e + 9, usages[i].first);
      memory.Write<uint8_t>(e + 10, usages[i].second);
    }
    const uint32_t end = list + 12 * uint32_t(usages.size());
    // A stream number of 0xFF ends the list; the declaration's length is not passed in another
    // way.
    memory.Write<uint16_t>(end, 0xFF);
    memory.Write<uint32_t>(end + 4, 0xFFFFFFFF);
    return GfxCreateVertexDeclaration(ctx, list);
  }
};

TEST_F(ShaderCreationTest, CreationCopiesBothPartsAndKeepsTheKey) {
  const std::vector<uint8_t> bytes = WriteShaderContainer(FullVertexProgram());
  const uint32_t container = Lay(bytes);
  const uint32_t vs = rex::Call<uint32_t>(ctx, addr::kGfxCreateVertexShader, container);
  ASSERT_NE(vs, 0u);
  // The container may go at once: the shader keeps copies.
  memory.Fill(container, 0, uint32_t(bytes.size()));
  const GfxShader* s = memory.View<GfxShader>(vs);
  EXPECT_EQ(uint32_t(s->kind), kResourceVertexShader);
  // The record stores the 64-bit key as two words, which are joined here.
  EXPECT_EQ((uint64_t(s->keyHigh) << 32) | s->keyLow, TaggedShaderKey(kTag));
  // The two copies are read back one behind the other, header part first, which must rebuild the
  // container byte for byte.
  std::vector<uint8_t> copy(bytes.size());
  memory.ReadBytes(s->container, copy.data(), s->containerSize);
  memory.ReadBytes(s->physical, copy.data() + s->containerSize, s->physicalSize);
  EXPECT_EQ(copy, bytes);
  EXPECT_EQ(uint32_t(s->inputCount), 3u);
  EXPECT_EQ(uint32_t(s->interpolatorCount), 2u);
  // Released: the record and both copies are given back.
  const uint64_t live = memory.heap().live_blocks();
  EXPECT_EQ(GfxResourceRelease(ctx, vs), 0u);
  EXPECT_EQ(memory.heap().live_blocks(), live - 2);
}

TEST_F(ShaderCreationTest, AContainerThatDoesNotValidateGivesZero) {
  std::vector<uint8_t> vertex = WriteShaderContainer(FullVertexProgram());
  std::vector<uint8_t> pixel = WriteShaderContainer(PixelProgram({}));
  std::vector<uint8_t> broken = vertex;
  // The offset becomes the header part's own size, so the program info would start just past its
  // end.
  Put32(broken, 24, Get32(broken, 4));  // program info past the header part
  const uint64_t live = memory.heap().live_blocks() + 3;  // the three laid containers
  EXPECT_EQ(GfxCreateVertexShader(ctx, Lay(broken)), 0u);
  EXPECT_EQ(GfxCreateVertexShader(ctx, Lay(pixel)), 0u) << "a pixel program";
  EXPECT_EQ(GfxCreatePixelShader(ctx, Lay(vertex)), 0u) << "a vertex program";
  EXPECT_EQ(GfxCreateVertexShader(ctx, 0), 0u);
  // No container was laid at this address; it must be refused without being read as one.
  EXPECT_EQ(GfxCreatePixelShader(ctx, 0xE0001000), 0u);
  EXPECT_EQ(memory.heap().live_blocks(), live) << "nothing is kept of a refused container";
}

TEST_F(ShaderCreationTest, LinkMatchesInputsAndInterpolatorsAndRecordsTheStrides) {
  // Inputs: position 0, texture coordinate 0, colour 1; the declaration
  // has position, colour 1 and normal, but no texture coordinate.
  const uint32_t vs = GfxCreateVertexShader(ctx, Lay(WriteShaderContainer(FullVertexProgram())));
  // Elements 0 to 2 at offsets 0, 16 and 32, so one vertex is 48 bytes, the stride given below.
  const uint32_t decl = Declaration({{0, 0}, {10, 1}, {3, 0}});
  // The pixel program reads register 1 with the vertex program's mask,
  // and register 0 with another mask.
  const uint32_t ps = GfxCreatePixelShader(
      ctx, Lay(WriteShaderContainer(PixelProgram({InterpolatorWord(5, 0, 0, 1), InterpolatorWord(10, 0, 1, 15)}))));
  ASSERT_NE(vs, 0u);
  ASSERT_NE(decl, 0u);
  ASSERT_NE(ps, 0u);
  const uint32_t strides = Block(4);
  memory.Write<uint32_t>(strides, 48);
  rex::Call(ctx, addr::kGfxLinkVertexShader, vs, 0u, decl, strides, ps);
  // A view into console memory, so it shows the fields as the link left them.
  const GfxShader* s = memory.View<GfxShader>(vs);
  EXPECT_EQ(uint32_t(s->linked), 1u);
  EXPECT_EQ(uint32_t(s->declaration), decl);
  EXPECT_EQ(uint32_t(s->pixelShader), ps);
  EXPECT_EQ(uint32_t(s->streamCount), 1u);
  EXPECT_EQ(uint32_t(s->strides[0]), 48u);
  EXPECT_EQ(uint16_t(s->inputElement[0]), 0u);
  // Texture coordinate 0 is missing from the declaration. The link still succeeds and marks just
  // this input as unmatched.
  EXPECT_EQ(uint16_t(s->inputElement[1]), kShaderUnmatched);
  // Inputs are matched by usage and index, not by position: the third input finds colour 1 in
  // element 1.
  EXPECT_EQ(uint16_t(s->inputElement[2]), 1u);
  // Register 0 has mask 1 in the pixel program against 3 in the vertex program, so usage and
  // register alone are not enough. Register 1 agrees in full and gets the vertex program's
  // interpolator 1.
  EXPECT_EQ(uint16_t(s->pixelInputSource[0]), kShaderUnmatched);
  EXPECT_EQ(uint16_t(s->pixelInputSource[1]), 1u);
  // A link without a pixel shader, or of something that is not a vertex
  // shader, changes nothing else.
  GfxLinkVertexShader(ctx, vs, 0, decl, strides, 0);
  // Linking again replaces the earlier pixel shader with 0 and does not keep it.
  EXPECT_EQ(uint32_t(memory.View<GfxShader>(vs)->pixelShader), 0u);
  GfxLinkVertexShader(ctx, ps, 0, decl, strides, 0);
  EXPECT_EQ(uint32_t(memory.View<GfxShader>(ps)->linked), 0u);
}

TEST_F(ShaderCreationTest, TheRecorderSeesTheBoundShadersKeys) {
  const uint32_t params = Block(124);
  // The first two words of the parameters are the width and height.
  memory.Write<uint32_t>(params, 1280);
  memory.Write<uint32_t>(params + 4, 720);
  const uint32_t out = Block(4);
  GfxCreateDevice(ctx, 0, 1, 0, 1, params, out);
  const uint32_t device = memory.Read<uint32_t>(out);
  std::vector<uint8_t> untagged = WriteShaderContainer(PixelProgram({}));
  // The word at 4 is the header part's size, which is also where the physical part begins. This
  // program has no literals, so its first microcode word lies there.
  Put32(untagged, Get32(untagged, 4), 0);  // the tag word of its microcode
  const uint32_t vs = GfxCreateVertexShader(ctx, Lay(WriteShaderContainer(FullVertexProgram())));
  const uint32_t ps = GfxCreatePixelShader(ctx, Lay(untagged));
  GfxSetVertexShader(ctx, device, vs);
  GfxSetPixelShader(ctx, device, ps);
  GfxDrawVerticesB(ctx, device, 4, 0, 3);
  // The present closes the frame; the draw can be read from last_frame only after it.
  GfxPresent(ctx, device, 0, 0);
  const RecordedFrame f = *gfx_model().recorder().last_frame();
  ASSERT_EQ(f.draws.size(), 1u);
  EXPECT_EQ(f.draws[0].vertex_shader_key, TaggedShaderKey(kTag));
  // An untagged shader gets the same key from the bytes on the host as it got when it was created
  // in console memory.
  EXPECT_EQ(f.draws[0].pixel_shader_key, ShaderKey(untagged, *ReadShaderContainer(untagged)));
}

// Hidden draws: left out of the command list in the state model, with
// their state changes still sent; and the draw dump of one frame.
class HiddenDraws : public ShaderCreationTest {
 protected:
  HiddenDraws() {
    const uint32_t params = Block(124);
    memory.Write<uint32_t>(params, 1280);
    memory.Write<uint32_t>(params + 4, 720);
    const uint32_t out = Block(4);
    GfxCreateDevice(ctx, 0, 1, 0, 1, params, out);
    device = memory.Read<uint32_t>(out);
    for (uint32_t i = 0; i < 2; ++i) {
      // Tags 16 and 17 above the base go to the vertex shaders, 32 and 33 to the pixel shaders, so
      // the four keys are distinct and Vs and Ps can work them out again.
      vs[i] = GfxCreateVertexShader(ctx, Lay(WriteShaderContainer(FullVertexProgram(kTag + 16 + i))));
      ps[i] = GfxCreatePixelShader(ctx, Lay(WriteShaderContainer(PixelProgram({}, kTag + 32 + i))));
    }
  }
  // The hidden list and its switch are global graphics controls and would otherwise still act in
  // later tests.
  ~HiddenDraws() override { rex::graphics::internal::ResetGraphicsControls(); }
  static uint64_t Vs(uint32_t i) { return TaggedShaderKey(kTag + 16 + i); }
  static uint64_t Ps(uint32_t i) { return TaggedShaderKey(kTag + 32 + i); }
  void Hide(std::vector<uint64_t> vertex, std::vector<uint64_t> pixel, bool active = true) {
    // One count serves both lists, so they must be of equal length; entries at the same index form
    // a pair.
    rex::graphics::SetHiddenDraws(vertex.data(), pixel.data(), vertex.size());
    rex::graphics::SetHiddenDrawsActive(active);
  }
  // Draws with (vs 0, ps 0) after a blend change, (vs 1, ps 1) and
  // (vs 0, ps 1); the frame as recorded.
  RecordedFrame Frame() {
    // The counts 3, 6 and 9 tell the three draws apart in the record.
    GfxSetVertexShader(ctx, device, vs[0]);
    GfxSetPixelShader(ctx, device, ps[0]);
    // Blending is set in the device's state only, without a call, so it is the next draw that has
    // to carry the change along.
    memory.View<GfxDevice>(device)->renderState[kRsBlendEnable] = 1;
    GfxDrawVerticesB(ctx, device, 4, 0, 3);
    GfxSetVertexShader(ctx, device, vs[1]);
    GfxSetPixelShader(ctx, device, ps[1]);
    GfxDrawVerticesB(ctx, device, 4, 0, 6);
    GfxSetVertexShader(ctx, device, vs[0]);
    // Only the vertex shader was changed, so this draw pairs vertex shader 0 with pixel shader 1.
    GfxDrawVerticesB(ctx, device, 4, 0, 9);
    // Put back so that a test can call Frame again and start from blending off.
    memory.View<GfxDevice>(device)->renderState[kRsBlendEnable] = 0;
    GfxPresent(ctx, device, 0, 0);
    return *gfx_model().recorder().last_frame();
  }
  static std::vector<uint32_t> Counts(const RecordedFrame& f) {
    std::vector<uint32_t> counts;
    for (const RecordedDraw& d : f.draws) counts.push_back(d.draw.count);
    return counts;
  }
  uint32_t device = 0;
  uint32_t vs[2] = {}, ps[2] = {};
};

TEST_F(HiddenDraws, AListedPairIsLeftOutAndItsStateStillApplies) {
  // Both halves must match: the draw of 9 has the same vertex shader but another pixel shader, and
  // stays.
  Hide({Vs(0)}, {Ps(0)});
  const RecordedFrame f = Frame();
  EXPECT_EQ(Counts(f), (std::vector<uint32_t>{6, 9}));
  ASSERT_EQ(f.draws.size(), 2u);
  // Blending was set once, ahead of the draw that is left out, so seeing it on here shows that the
  // state was sent without that draw.
  EXPECT_TRUE(f.draws[0].BlendOn()) << "the blend set before the hidden draw";
  EXPECT_EQ(f.draws[0].vertex_shader_key, Vs(1));
}

TEST_F(HiddenDraws, ZeroMatchesAnyShaderAndTheSwitchOffKeepsEveryDraw) {
  struct Case {
    const char* name;
    std::vector<uint64_t> vertex, pixel;
    bool active;
    std::vector<uint32_t> kept;
  };
  // Pixel shader 1 is used by the draws of 6 and 9, which leaves 3; vertex shader 0 by those of 3
  // and 9, which leaves 6. With the switch off, even a pair that matches all draws hides none.
  for (const Case& c : {
           Case{"any vertex shader with pixel shader 1", {0}, {Ps(1)}, true, {3}},
           Case{"vertex shader 0 with any pixel shader", {Vs(0)}, {0}, true, {6}},
           Case{"0:0 hides every draw", {0}, {0}, true, {}},
           Case{"switch off", {0}, {0}, false, {3, 6, 9}},
           Case{"no pairs", {}, {}, true, {3, 6, 9}},
       }) {
    SCOPED_TRACE(c.name);
    // Each call replaces the list and switch of the case before, so one device serves all cases.
    Hide(c.vertex, c.pixel, c.active);
    EXPECT_EQ(Counts(Frame()), c.kept);
  }
}

TEST_F(HiddenDraws, ADumpLogsOneFrameOfPairsInTheListsForm) {
  Hide({Vs(1)}, {Ps(1)});
  rex::graphics::SetConstantWatch(Ps(1));
  // The capture starts before the request so that it holds all lines of the dump.
  rex::LogCapture log;
  rex::graphics::RequestDrawDump(2);
  Frame();
  // Two keys of sixteen hex digits with a colon between them, the form in which the dump prints a
  // pair.
  const std::string pair = fmt::format("{:016X}:{:016X}", Vs(1), Ps(1));
  size_t lines = 0;
  for (const rex::LoggedLine& l : log.lines()) {
    // The space at the end matters: the summary line has a colon there and is not counted among
    // the draws.
    if (l.message.find("[gfx] draw dump ") != std::string::npos) ++lines;
    if (l.message.find(pair) != std::string::npos) {
      EXPECT_NE(l.message.find("count 6 hidden (watched)"), std::string::npos) << l.message;
    }
  }
  // The hidden draw is logged too, so three lines come out although only two draws are sent.
  EXPECT_EQ(lines, 3u);
  EXPECT_TRUE(log.Contains("[gfx] draw dump: 3 draws in frame"));
  EXPECT_TRUE(log.Contains(fmt::format("{:016X}:{:016X} primitive 4 count 3", Vs(0), Ps(0))));
  // Cleared before the second frame, or the lines of the first would still be found.
  log.Clear();
  Frame();
  EXPECT_FALSE(log.Contains("[gfx] draw dump")) << "one frame per request";
}

}  // namespace
}  // namespace zt::console::testing
