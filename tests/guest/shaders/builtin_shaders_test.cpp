// The built-in programs' containers, the shader sets and the built-in
// shader creation over the real graphics library.
#include <algorithm>
#include <bit>
#include <memory>
#include <set>

#include "console/crt/runtime_library.h"
#include "console/exports.h"
#include "console/gfx/gfx.h"
#include "console/gfx/gfx_model.h"
#include "console/gfx/gfx_shaders.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "game/guest/core/globals.h"
#include "game/guest/render/shader_sets.h"
#include "game/guest/shaders/builtin_programs.h"
#include "game/guest/shaders/builtin_shaders.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::shaders {
namespace {

using console::ShaderContainerInfo;
using render::ShaderSet;

// Reads a big-endian word. The caller must keep at + 3 inside the vector, as nothing checks it.
// The casts matter: a byte of 0x80 or more shifted by 24 would not fit in a signed int.
uint32_t Get32(const std::vector<uint8_t>& b, uint32_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The expected measurements of one program. The columns check each other: bytes is virtual_size +
// physical_size, and physical_size is 12 bytes per instruction plus 64 when there are literals.
// For V01 that is 26 * 12 + 64 = 376, and 360 + 376 = 736.
struct SizeRow {
  const char* name;
  uint32_t bytes, virtual_size, physical_size;
  bool literals;
  uint32_t instructions, floats, samplers, inputs, interpolators, components, outputs;
};
// Rows stand in program index order, the vertex programs before the pixel programs, because the
// test pairs row i with program i.
constexpr SizeRow kSizeTable[] = {
    {"V01", 736, 360, 376, true, 26, 3, 0, 3, 5, 16, 11},    {"V02", 828, 404, 424, true, 30, 4, 0, 3, 6, 20, 12},
    {"V03", 512, 272, 240, false, 20, 2, 0, 3, 4, 12, 8},    {"V04", 240, 144, 96, false, 8, 0, 0, 2, 1, 2, 1},
    {"V05", 544, 288, 256, true, 16, 2, 0, 1, 2, 8, 6},      {"V06", 364, 180, 184, true, 10, 0, 0, 1, 1, 2, 1},
    {"V07", 392, 212, 180, false, 15, 1, 0, 3, 2, 8, 2},     {"V08", 204, 132, 72, false, 6, 0, 0, 1, 0, 0, 0},
    {"V09", 1136, 412, 724, true, 55, 4, 0, 4, 2, 6, 3},     {"V10", 296, 188, 108, false, 9, 1, 0, 1, 0, 0, 0},
    {"V11", 360, 204, 156, false, 13, 1, 0, 3, 1, 4, 1},     {"V12", 684, 380, 304, true, 20, 3, 1, 4, 2, 6, 2},
    {"V13", 408, 252, 156, false, 13, 2, 0, 3, 2, 6, 2},     {"V14", 276, 156, 120, false, 10, 0, 0, 3, 2, 3, 2},
    {"V15", 276, 156, 120, false, 10, 0, 0, 3, 2, 6, 2},     {"V16", 288, 180, 108, false, 9, 1, 0, 1, 0, 0, 0},
    {"P01", 1492, 852, 640, true, 48, 16, 3, 0, 4, 12, 0},   {"P02", 1596, 848, 748, true, 57, 13, 5, 0, 6, 20, 0},
    {"P03", 1172, 640, 532, true, 39, 10, 3, 0, 4, 12, 0},   {"P04", 224, 164, 60, false, 5, 0, 1, 0, 1, 2, 0},
    {"P05", 832, 252, 580, true, 43, 1, 1, 0, 1, 2, 0},      {"P06", 968, 304, 664, true, 50, 2, 2, 0, 1, 2, 0},
    {"P07", 1072, 528, 544, true, 40, 7, 2, 0, 2, 8, 0},     {"P08", 592, 252, 340, true, 23, 1, 1, 0, 1, 2, 0},
    {"P09", 616, 360, 256, true, 16, 3, 2, 0, 4, 12, 0},     {"P10", 536, 304, 232, true, 14, 2, 1, 0, 2, 8, 0},
    {"P11", 852, 240, 612, false, 51, 2, 1, 0, 1, 2, 0},     {"P12", 888, 476, 412, true, 29, 4, 6, 0, 1, 2, 0},
    {"P13", 436, 316, 120, false, 10, 3, 3, 0, 1, 2, 0},     {"P14", 872, 460, 412, true, 29, 5, 3, 0, 1, 2, 0},
    {"P15", 1048, 660, 388, true, 27, 11, 2, 0, 5, 16, 0},   {"P16", 428, 208, 220, true, 13, 0, 1, 0, 1, 2, 0},
    {"P17", 236, 176, 60, false, 5, 0, 1, 0, 2, 6, 0},       {"P18", 324, 164, 160, true, 8, 0, 0, 0, 1, 4, 0},
    {"P19", 388, 216, 172, true, 9, 0, 1, 0, 2, 6, 0},       {"P20", 376, 168, 208, true, 12, 0, 0, 0, 2, 3, 0},
    {"P21", 408, 248, 160, true, 8, 0, 2, 0, 1, 2, 0},       {"P22", 432, 212, 220, true, 13, 0, 1, 0, 1, 2, 0},
    {"P23", 260, 160, 100, true, 3, 0, 0, 0, 0, 0, 0},
};
// A program added without its row, or a row without its program, stops the build here.
static_assert(std::size(kSizeTable) == kBuiltinProgramCount);

// Builds each container, parses it back with the console's own reader, and compares both the raw
// bytes and the parsed result with the row.
TEST(ShaderContainer, TheBuiltinProgramsMatchTheSizeTable) {
  for (uint32_t i = 0; i < kBuiltinProgramCount; ++i) {
    const SizeRow& row = kSizeTable[i];
    SCOPED_TRACE(row.name);
    // Fatal on purpose: if the order differs, the remaining comparisons would measure the wrong
    // program.
    ASSERT_EQ(BuiltinProgram(i).name, row.name);
    const std::vector<uint8_t> bytes = BuiltinContainer(i);
    EXPECT_EQ(bytes.size(), row.bytes);
    EXPECT_EQ(Get32(bytes, 0), i < kVertexProgramCount ? console::kVertexContainerMagic
                                                       : console::kPixelContainerMagic);
    std::string error;
    const std::optional<ShaderContainerInfo> info = console::ReadShaderContainer(bytes, &error);
    // The checks below dereference info, so a container that does not parse ends the test here
    // with the reader's message.
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->virtual_size, row.virtual_size);
    EXPECT_EQ(info->physical_size, row.physical_size);
    const console::ShaderProgram& p = info->program;
    EXPECT_EQ(p.literals.has_value(), row.literals);
    EXPECT_EQ(info->microcode_size, 12 * row.instructions);
    // Literals fill the first 64 bytes of the physical part, 4 registers of 4 floats of 4 bytes,
    // and push the microcode behind them.
    EXPECT_EQ(info->microcode_offset, row.literals ? 64u : 0u);
    // Samplers and the other constants share one list, so the samplers are counted and the
    // remainder is compared with floats.
    const auto samplers = uint32_t(std::count_if(p.constants.begin(), p.constants.end(), [](auto& c) {
      return c.register_set == console::kRegisterSetSampler;
    }));
    EXPECT_EQ(p.constants.size() - samplers, row.floats);
    EXPECT_EQ(samplers, row.samplers);
    EXPECT_TRUE(std::is_sorted(p.constants.begin(), p.constants.end(),
                               [](auto& a, auto& b) { return a.name < b.name; }));
    EXPECT_EQ(p.inputs.size(), row.inputs);
    EXPECT_EQ(p.interpolators.size(), row.interpolators);
    // Each set bit in an interpolator's mask is one component in use. V04, for instance, has a
    // single interpolator with two components.
    uint32_t components = 0;
    for (uint32_t w : p.interpolators) components += std::popcount(console::DecodeInterpolatorWord(w).mask);
    EXPECT_EQ(components, row.components);
    EXPECT_EQ(p.outputs.size(), row.outputs);
    // Output words outnumber registers when a register is referred to more than once; V01 has 11
    // words for 5 interpolators, and exactly 5 of them must carry the last flag. Pixel programs
    // must have none.
    const auto last = std::count_if(p.outputs.begin(), p.outputs.end(),
                                    [](uint32_t w) { return (w & console::kOutputLastOfRegister) != 0; });
    EXPECT_EQ(uint32_t(last), p.vertex ? row.interpolators : 0u) << "one last reference per register";
    EXPECT_EQ(console::ShaderKey(bytes, *info), console::TaggedShaderKey(BuiltinProgram(i).tag));
  }
}

TEST(ShaderContainer, ProgramsWithoutLiteralsConstantsOrInterpolators) {
  // V03: no literal values: no definitions, microcode at the physical start.
  const std::vector<uint8_t> v03 = BuiltinContainer(VertexProgram(3));
  // The word at 20 is the offset of the literal definitions, with 0 meaning there are none. The
  // word at 24 is the offset of the info block, whose first word places the microcode.
  EXPECT_EQ(Get32(v03, 20), 0u);
  EXPECT_EQ(Get32(v03, Get32(v03, 24)), 0u);
  // The word at 4 is where the virtual part ends, so following it lands on the first word of the
  // physical part.
  EXPECT_EQ(Get32(v03, Get32(v03, 4)), console::kShaderTagMagic);
  // V04: no constants: a 28-byte table header and the two strings, padded
  // to 48 bytes; the next block begins at 88.
  const std::vector<uint8_t> v04 = BuiltinContainer(VertexProgram(4));
  // The word at 36 is the size of the constant table that starts at 40, hence 40 + 48 = 88 for the
  // block after it.
  EXPECT_EQ(Get32(v04, 36), 48u);
  EXPECT_EQ(Get32(v04, 40 + 12), 0u);
  EXPECT_EQ(Get32(v04, 40 + 16), 0u);
  EXPECT_EQ(Get32(v04, 24), 88u);
  // The table's last byte, at offset 87, is padding and holds 0xAB rather than zero.
  EXPECT_EQ(v04[40 + 47], 0xAB);
  // V08: passes nothing on: summary 0, no interpolator or output words.
  const std::vector<uint8_t> v08 = BuiltinContainer(VertexProgram(8));
  const uint32_t info = Get32(v08, 24);
  EXPECT_EQ(Get32(v08, info + 20), 0u);
  EXPECT_EQ(Get32(v08, info + 32), 0u);
  // The block is ten fixed words plus one input word, 44 bytes. With V08's virtual size of 132 it
  // starts at 132 - 44 = 88.
  EXPECT_EQ(info + 4 * (10 + 1), Get32(v08, 4)) << "the one input word ends the block";
  // P23: reads nothing: summary 0, mask word 0; its literals in register 255.
  const std::vector<uint8_t> p23 = BuiltinContainer(PixelProgram(23));
  const uint32_t p_info = Get32(p23, 24);
  EXPECT_EQ(Get32(p23, p_info + 20), 0u);
  EXPECT_EQ(Get32(p23, p_info + 24), 0u);
  const uint32_t defs = Get32(p23, 20);
  // The low half counts 16 floats, which are the four registers 252 to 255.
  EXPECT_EQ(Get32(p23, defs + 20), (508u << 16) | 16u);
  const std::optional<ShaderContainerInfo> p = console::ReadShaderContainer(p23);
  ASSERT_TRUE(p && p->program.literals);
  // The literals start at register 252, so the x of register 255 is at (255 - 252) * 4 = 12.
  EXPECT_EQ((*p->program.literals)[12], 1.0f) << "register 255 x";
  EXPECT_EQ((*p->program.literals)[0], 0.0f) << "register 252 holds zeros";
}

// Gives the tests copies of shader sets, the recorded graphics calls, and a way to make one chosen
// creation call fail.
class BuiltinShadersTest : public testing::CoreTest {
 protected:
  // Returns a copy, so a set taken before an operation can be compared with the memory afterwards.
  ShaderSet Slot(uint32_t n) { return *memory().View<ShaderSet>(render::ShaderSetSlot(n)); }
  bool Full(const ShaderSet& s) { return s.declaration != 0 && s.vertexShader != 0 && s.pixelShader != 0; }
  bool Empty(const ShaderSet& s) { return s.declaration == 0 && s.vertexShader == 0 && s.pixelShader == 0; }
  // Collects one integer argument from each recorded call of that name, in call order. The size of
  // the result is therefore the number of calls since the log was last cleared.
  std::vector<uint64_t> Calls(const std::string& name, size_t arg = 0) {
    std::vector<uint64_t> args;
    for (const console::GfxCall& c : console::platform().gfx().calls()) {
      if (c.name == name) args.push_back(c.ints[arg]);
    }
    return args;
  }
  // Stands a stand-in at a creation call that fails its `fail_at`-th call
  // (counting from 1) and passes the others to the library.
  void FailNth(uint32_t address, uint32_t (*create)(rex::PPCContext&, uint32_t), int fail_at) {
    // The handler outlives this function and may be copied, so the count lives on the heap, where
    // copies share it.
    auto calls = std::make_shared<int>(0);
    Record(address, "create", [=](rex::PPCContext& c) {
      // r3 carries the argument in and the result out. The count goes up before the comparison, so
      // the first call is number 1; the failing call answers 0 without reaching the library.
      c.r[3] = ++*calls == fail_at ? 0 : create(c, uint32_t(c.r[3]));
    });
  }
};

// Checks which parts each slot holds, then follows every row to its shader objects to see that the
// right programs were made and linked.
TEST_F(BuiltinShadersTest, EverySlotAfterCreation) {
  CreateBuiltinShaders(ctx());
  for (uint32_t n = 0; n < render::kShaderSetCount; ++n) {
    SCOPED_TRACE(n);
    const ShaderSet s = Slot(n);
    // Slot 7 has no set at all, and slots 15 and 19 are vertex-only.
    if (n == 7) {
      EXPECT_TRUE(Empty(s));
    } else if (n == 15 || n == 19) {
      EXPECT_NE(uint32_t(s.declaration), 0u);
      EXPECT_NE(uint32_t(s.vertexShader), 0u);
      EXPECT_EQ(uint32_t(s.pixelShader), 0u);
    } else {
      EXPECT_TRUE(Full(s));
    }
  }
  // Each row's programs by their keys, and the link with the layout's stride.
  std::set<uint32_t> v04;
  for (const ShaderSetRow& row : ShaderSetRows()) {
    SCOPED_TRACE(row.slot);
    const ShaderSet s = Slot(row.slot);
    const auto* vs = memory().View<console::GfxShader>(s.vertexShader);
    EXPECT_EQ(uint32_t(vs->keyLow), BuiltinProgram(row.vertex_program).tag);
    // Linking leaves its result in the vertex shader object: the stride, the declaration and the
    // pixel shader it was matched with.
    EXPECT_EQ(uint32_t(vs->linked), 1u);
    EXPECT_EQ(uint32_t(vs->strides[0]), LayoutStride(row.layout));
    EXPECT_EQ(uint32_t(vs->declaration), uint32_t(s.declaration));
    EXPECT_EQ(uint32_t(vs->pixelShader), uint32_t(s.pixelShader));
    // Every input of the vertex program must have found its element in the layout.
    for (uint32_t i = 0; i < vs->inputCount; ++i) EXPECT_NE(uint16_t(vs->inputElement[i]), console::kShaderUnmatched);
    if (row.pixel_program) {
      const auto* ps = memory().View<console::GfxShader>(s.pixelShader);
      EXPECT_EQ(uint32_t(ps->keyLow), BuiltinProgram(*row.pixel_program).tag);
      // The same check for the other side: whatever the pixel program reads must have a source
      // among the vertex program's outputs.
      for (uint32_t i = 0; i < ps->interpolatorCount; ++i) {
        EXPECT_NE(uint16_t(vs->pixelInputSource[i]), console::kShaderUnmatched) << "pixel interpolator " << i;
      }
    }
    if (row.vertex_program == VertexProgram(4)) v04.insert(s.vertexShader);
  }
  // The set drops repeated addresses, so two slots sharing one V04 object would bring the size
  // below 10.
  EXPECT_EQ(v04.size(), 10u) << "every slot owns its own shader objects";
  EXPECT_EQ(uint32_t(memory().View<console::GfxDeclaration>(Slot(19).declaration)->count), 3u);
  // One link for each slot except 7, the two vertex-only sets included: 25 + 2 = 27.
  EXPECT_EQ(Calls("GfxLinkVertexShader").size(), 27u);
}

TEST_F(BuiltinShadersTest, AFailedSetStaysAsTheFailureLeftItAndTheNextSetsAreMade) {
  // The pixel shader of slot 4 (the fifth pixel creation) and the
  // declaration of slot 15 (the fifteenth) fail.
  FailNth(console::addr::kGfxCreatePixelShader, &console::GfxCreatePixelShader, 5);
  // Slot 7 makes no declaration, so slots 0 to 14 use up fourteen and slot 15 asks for the
  // fifteenth.
  FailNth(console::addr::kGfxCreateVertexDeclaration, &console::GfxCreateVertexDeclaration, 15);
  CreateBuiltinShaders(ctx());
  const ShaderSet four = Slot(4);
  EXPECT_NE(uint32_t(four.declaration), 0u);
  EXPECT_NE(uint32_t(four.vertexShader), 0u);
  EXPECT_EQ(uint32_t(four.pixelShader), 0u);
  // The declaration comes first in a set, so its failure leaves all three words zero.
  EXPECT_TRUE(Empty(Slot(15)));
  const std::vector<uint64_t> links = Calls("GfxLinkVertexShader");
  // Two of the 27 sets failed, and neither gets as far as its link.
  EXPECT_EQ(links.size(), 25u);
  EXPECT_EQ(std::count(links.begin(), links.end(), uint32_t(four.vertexShader)), 0) << "no link after a failure";
  // Slots on both sides of the second failure, to show that creation carries on after each one.
  for (uint32_t n : {5u, 6u, 8u, 14u, 16u, 27u}) EXPECT_TRUE(Full(Slot(n))) << n;
  // Slot 19 is vertex-only, so Full does not apply to it.
  EXPECT_NE(uint32_t(Slot(19).vertexShader), 0u);
}

// Calls the set creation directly, with guest copies of one layout and one vertex container, and
// fails it at successive points. The order under test is declaration, vertex shader, pixel shader,
// link.
TEST_F(BuiltinShadersTest, CreateShaderSetStopsAtTheFirstFailure) {
  const uint32_t elements = Block(64);
  const std::vector<uint8_t> list = LayoutElements(Layout::kB);
  memory().WriteBytes(elements, list.data(), uint32_t(list.size()));
  const std::vector<uint8_t> vc = BuiltinContainer(VertexProgram(4));
  const uint32_t vertex = Block(uint32_t(vc.size()));
  memory().WriteBytes(vertex, vc.data(), uint32_t(vc.size()));
  const uint32_t broken = Block(64);  // zeros: not a container

  // No pixel program: linked without one.
  const uint32_t a = Block(12);
  EXPECT_EQ(render::CreateShaderSet(ctx(), a, elements, vertex, 0, 24), 1u);
  const ShaderSet sa = *memory().View<ShaderSet>(a);
  // Argument 4 of the link is the pixel shader, 0 when the set has none.
  EXPECT_EQ(Calls("GfxLinkVertexShader", 4), (std::vector<uint64_t>{0}));
  EXPECT_EQ(uint32_t(memory().View<console::GfxShader>(sa.vertexShader)->strides[0]), 24u);
  // A vertex shader that fails: the declaration stays, nothing more is made.
  console::platform().gfx().Clear();
  const uint32_t b = Block(12);
  // A nonzero pixel program is passed so that its creation would appear in the log if the function
  // went on after the failure.
  EXPECT_EQ(render::CreateShaderSet(ctx(), b, elements, broken, vertex, 24), 0u);
  EXPECT_NE(uint32_t(memory().View<ShaderSet>(b)->declaration), 0u);
  EXPECT_EQ(uint32_t(memory().View<ShaderSet>(b)->vertexShader), 0u);
  EXPECT_TRUE(Calls("GfxCreatePixelShader").empty());
  EXPECT_TRUE(Calls("GfxLinkVertexShader").empty());
  // A declaration that fails: nothing else is tried.
  console::platform().gfx().Clear();
  // Fails the very first declaration, although the element list itself is good.
  FailNth(console::addr::kGfxCreateVertexDeclaration, &console::GfxCreateVertexDeclaration, 1);
  const uint32_t c = Block(12);
  EXPECT_EQ(render::CreateShaderSet(ctx(), c, elements, vertex, vertex, 24), 0u);
  EXPECT_TRUE(Empty(*memory().View<ShaderSet>(c)));
  EXPECT_TRUE(Calls("GfxCreateVertexShader").empty());
}

// Binds three sets in turn, draws after each one, and reads from the recorded frame what was bound
// at every draw.
TEST_F(BuiltinShadersTest, BindingASetBindsAllThreeAlways) {
  const uint32_t params = Block(124);
  // The first two words of the parameters are the width and height.
  memory().Write<uint32_t>(params, 1280);
  memory().Write<uint32_t>(params + 4, 720);
  const uint32_t out = Block(4);
  console::GfxCreateDevice(ctx(), 0, 1, 0, 1, params, out);
  const uint32_t device = memory().Read<uint32_t>(out);
  // The bind entry is given just the set's address, so the device has to be in the global before
  // it is called.
  memory().View<render::RenderDevice>(render::RenderDeviceAddress())->device = device;
  CreateBuiltinShaders(ctx());
  using rex::graphics::BindSlot;
  // A full set, then a vertex-only one, then the empty one. Each binds less than the one before,
  // so a binding left over from the previous set would show up in the next draw.
  for (uint32_t n : {0u, 15u, 7u}) {
    rex::Call(ctx(), image::Read(image::kBindShaderSetEntry), render::ShaderSetSlot(n));
    console::GfxDrawVerticesB(ctx(), device, 4, 0, 3);
  }
  // Presenting ends the frame, which makes the three draws available as last_frame.
  console::GfxPresent(ctx(), device, 0, 0);
  const console::RecordedFrame f = *console::gfx_model().recorder().last_frame();
  ASSERT_EQ(f.draws.size(), 3u);
  EXPECT_EQ(f.draws[0].Bound(BindSlot::kPixelShader).address, uint32_t(Slot(0).pixelShader));
  EXPECT_EQ(f.draws[0].vertex_shader_key, console::TaggedShaderKey(BuiltinProgram(VertexProgram(1)).tag));
  EXPECT_EQ(f.draws[1].Bound(BindSlot::kVertexShader).address, uint32_t(Slot(15).vertexShader));
  EXPECT_EQ(f.draws[1].Bound(BindSlot::kPixelShader).address, 0u) << "a vertex-only set unbinds the pixel shader";
  for (BindSlot s : {BindSlot::kDeclaration, BindSlot::kVertexShader, BindSlot::kPixelShader}) {
    EXPECT_EQ(f.draws[2].Bound(s).address, 0u) << "slot 7 binds nothing";
  }
}

// Works out the expected releases from the slots while they are still live, then runs the exit
// list and compares the order of the calls.
TEST_F(BuiltinShadersTest, AtExitEverySlotIsReleasedFromTheLast) {
  Record(image::kBlockFileLoadEntry);
  Record(image::kBlockFileFreeEntry);
  Record(image::kFireworkSettingsBuildEntry);
  // Constructors, then creation, then the exit list: the order these have in a running program.
  core::RunGlobalConstructors(ctx());
  CreateBuiltinShaders(ctx());
  std::vector<uint64_t> expected;
  std::vector<ShaderSet> before;
  // Tests before decrementing, so the unsigned index runs from the last slot down to 0 without
  // wrapping.
  for (uint32_t n = render::kShaderSetCount; n-- > 0;) {
    const ShaderSet s = Slot(n);
    before.push_back(s);
    // Within a slot the release order is declaration, vertex shader, pixel shader, and zero words
    // cause no call.
    for (uint32_t h : {uint32_t(s.declaration), uint32_t(s.vertexShader), uint32_t(s.pixelShader)}) {
      if (h != 0) expected.push_back(h);
    }
  }
  // 25 full sets and 2 vertex-only ones give 79 handles; slot 7 adds nothing.
  ASSERT_EQ(expected.size(), 25u * 3 + 2 * 2);
  // Drops the calls made during creation, so the log compared below starts at the exit list.
  console::platform().gfx().Clear();
  console::RunExitList(ctx());
  EXPECT_EQ(Calls("GfxResourceRelease"), expected);
  for (uint32_t n = 0; n < render::kShaderSetCount; ++n) {
    // before was filled from the last slot down, so slot n is found at kShaderSetCount - 1 - n.
    // After the exit the slots still hold the addresses of released objects.
    EXPECT_EQ(uint32_t(Slot(n).vertexShader), uint32_t(before[render::kShaderSetCount - 1 - n].vertexShader))
        << "the words stay";
  }
}

}  // namespace
}  // namespace zt::guest::shaders
