/*
 * Makes the renderer's shader sets from two tables: kRows gives each slot its layout and programs,
 * and kLayouts gives each layout its elements and stride. CreateBuiltinShaders registers the host
 * programs, then turns one row at a time into an element list and one or two containers in a
 * single guest scratch block. The graphics calls get guest addresses inside that block, and the
 * slot receives what they make. Rows with a pixel program go through CreateShaderSet; the others
 * are declared, created and linked step by step here.
 */
#include "game/guest/shaders/builtin_shaders.h"

#include <array>
#include <vector>

#include "console/crt/runtime_library.h"
#include "console/exports.h"
#include "game/guest/render/shader_sets.h"
#include "game/guest/shaders/builtin_programs.h"
#include "game/guest/shaders/shader_file_roles.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"

namespace zt::guest::shaders {
namespace {

constexpr uint32_t kFloat3 = 0x002A23B9, kFloat4 = 0x001A23A6, kFloat2 = 0x002C23A5, kFloat1 = 0x002C83A4;
constexpr uint32_t kPackedNormal = 0x002A2190, kHalf2 = 0x002C235F, kColourBytes = 0x00182886;
constexpr uint8_t kPosition = 0, kNormal = 3, kPointSize = 4, kTexcoord = 5, kColour = 10;

struct Element {
  uint8_t usage, index;
  uint32_t type;
  uint16_t offset;
};
// Only the first `count` elements are used; the rest of the four places stay zero and never reach
// the guest. The stride is kept by hand and must cover the last element.
struct LayoutSpec {
  std::array<Element, 4> elements;
  uint32_t count;
  uint32_t stride;
};

// Indexed by the Layout value, so the order must follow the enum. Elements are packed without
// gaps: in kA the position takes bytes 0-11, the normal 12-15 and the half pair 16-19, which gives
// the stride of 20.
constexpr std::array<LayoutSpec, 11> kLayouts = {{
    {{{{kPosition, 0, kFloat3, 0}, {kNormal, 0, kPackedNormal, 12}, {kTexcoord, 0, kHalf2, 16}}}, 3, 20},
    {{{{kPosition, 0, kFloat4, 0}, {kTexcoord, 0, kFloat2, 16}}}, 2, 24},
    {{{{kPosition, 0, kFloat3, 0}}}, 1, 12},
    {{{{kPosition, 0, kFloat2, 0}}}, 1, 8},
    {{{{kPosition, 0, kFloat3, 0}, {kColour, 0, kFloat4, 12}, {kPointSize, 0, kFloat1, 28}}}, 3, 32},
    {{{{kPosition, 0, kFloat4, 0}}}, 1, 16},
    {{{{kPosition, 0, kFloat3, 0},
       {kColour, 0, kColourBytes, 12},
       {kColour, 1, kColourBytes, 16},
       {kTexcoord, 0, kFloat2, 20}}},
     4,
     28},
    {{{{kPosition, 0, kFloat3, 0}, {kColour, 0, kColourBytes, 12}, {kPointSize, 0, kFloat1, 16}}}, 3, 20},
    {{{{kPosition, 0, kFloat3, 0},
       {kColour, 0, kColourBytes, 12},
       {kTexcoord, 0, kFloat2, 16},
       {kTexcoord, 1, kFloat1, 24}}},
     4,
     28},
    {{{{kPosition, 0, kFloat2, 0}, {kTexcoord, 0, kFloat2, 8}, {kTexcoord, 1, kFloat1, 16}}}, 3, 20},
    {{{{kPosition, 0, kFloat4, 0}, {kColour, 0, kColourBytes, 16}, {kTexcoord, 0, kFloat2, 20}}}, 3, 28},
}};

constexpr uint32_t V(uint32_t n) { return VertexProgram(n); }
constexpr uint32_t P(uint32_t n) { return PixelProgram(n); }
using enum Layout;
// A row's index is not its slot: slot 7 is skipped, so slot 8 stands at index 7. Take the slot
// from the row.
const std::array<ShaderSetRow, 27> kRows = {{
    {0, kA, V(1), P(1)},    {1, kA, V(2), P(2)},    {2, kA, V(3), P(3)},    {3, kB, V(4), P(4)},
    {4, kB, V(4), P(5)},    {5, kB, V(4), P(6)},    {6, kC, V(5), P(7)},    {8, kD, V(6), P(8)},
    {9, kA, V(1), P(9)},    {10, kE, V(7), P(10)},  {11, kB, V(4), P(11)},  {12, kB, V(4), P(12)},
    {13, kB, V(4), P(13)},  {14, kB, V(4), P(14)},  {15, kF, V(8), {}},     {16, kA, V(1), P(15)},
    {17, kB, V(4), P(16)},  {18, kG, V(9), P(17)},  {19, kA, V(10), {}},    {20, kH, V(11), P(18)},
    {21, kI, V(12), P(19)}, {22, kI, V(13), P(19)}, {23, kJ, V(14), P(20)}, {24, kB, V(4), P(21)},
    {25, kB, V(4), P(22)},  {26, kK, V(15), P(17)}, {27, kC, V(16), P(23)},
}};

// The scratch area: the element list, then the two containers.
constexpr uint32_t kElementsAt = 0;
// The longest list is four elements and the end element, 5 * 12 = 60 bytes, so the stride word
// starts right behind it. A fifth element in a layout would run into it.
constexpr uint32_t kStrideAt = 60;
constexpr uint32_t kVertexAt = 64;
// Each container has 2048 bytes. A longer vertex container would run into the pixel one, and a
// longer pixel container past the block.
constexpr uint32_t kPixelAt = 64 + 2048;
constexpr uint32_t kScratchSize = 64 + 2 * 2048;

// High byte first, whatever the host's own order: Put32 of 0x002C23A5 gives 00 2C 23 A5.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}

}  // namespace

std::span<const ShaderSetRow> ShaderSetRows() { return kRows; }

std::vector<uint8_t> LayoutElements(Layout layout) {
  const LayoutSpec& spec = kLayouts[size_t(layout)];
  std::vector<uint8_t> b;
  for (uint32_t i = 0; i < spec.count; ++i) {
    const Element& e = spec.elements[i];
    // The stream number, 0 for all layouts. The second element of kB comes out as 0000, 0010,
    // 002C23A5, then the bytes 00 05 00 00.
    Put16(b, 0);
    Put16(b, e.offset);
    Put32(b, e.type);
    for (uint8_t v : {uint8_t(0), e.usage, e.index, uint8_t(0)}) b.push_back(v);
  }
  // The end element is as long as the others and marks where the list stops, so bytes left behind
  // it by a longer list of an earlier row do not count.
  Put16(b, render::kEndElementStream);
  Put16(b, 0);
  Put32(b, render::kEndElementType);
  Put32(b, 0);
  return b;
}

uint32_t LayoutStride(Layout layout) { return kLayouts[size_t(layout)].stride; }

void RegisterHostPrograms() {
  RegisterBuiltinPrograms(rex::graphics::Programs());
  RegisterShaderFilePrograms(rex::graphics::Programs());
}

void CreateBuiltinShaders(rex::PPCContext& ctx) {
  // The host programs first, so that every shader the game creates has its
  // program even where the program has not registered them.
  RegisterHostPrograms();
  rex::Memory& m = *ctx.memory;
  const uint32_t scratch = console::OperatorNew(ctx, kScratchSize);
  const uint32_t elements = scratch + kElementsAt;
  const uint32_t vertex = scratch + kVertexAt;
  const uint32_t pixel = scratch + kPixelAt;
  auto lay = [&](uint32_t at, const std::vector<uint8_t>& bytes) {
    m.WriteBytes(at, bytes.data(), uint32_t(bytes.size()));
  };
  // Each row overwrites the same scratch block, which is freed after the loop, so nothing made
  // from a row may go on using these addresses.
  for (const ShaderSetRow& row : kRows) {
    const uint32_t slot = render::ShaderSetSlot(row.slot);
    lay(elements, LayoutElements(row.layout));
    lay(vertex, BuiltinContainer(row.vertex_program));
    // Tests whether the row has a pixel program, not whether its index is nonzero.
    if (row.pixel_program) {
      lay(pixel, BuiltinContainer(*row.pixel_program));
      render::CreateShaderSet(ctx, slot, elements, vertex, pixel, LayoutStride(row.layout));
      continue;
    }
    // The vertex-only sequence: linked against the slot's empty pixel word.
    const uint32_t declaration = rex::Call<uint32_t>(ctx, console::addr::kGfxCreateVertexDeclaration, elements);
    // Stored before the test, so a failed creation leaves 0 in the slot. If only the vertex shader
    // fails, the declaration stays in place beside a zero shader.
    m.View<render::ShaderSet>(slot)->declaration = declaration;
    if (declaration == 0) continue;
    const uint32_t shader = rex::Call<uint32_t>(ctx, console::addr::kGfxCreateVertexShader, vertex);
    m.View<render::ShaderSet>(slot)->vertexShader = shader;
    if (shader == 0) continue;
    // The link call takes the stride by address, so it needs a place in guest memory.
    m.Write<uint32_t>(scratch + kStrideAt, LayoutStride(row.layout));
    const render::ShaderSet* set = m.View<render::ShaderSet>(slot);
    rex::Call(ctx, console::addr::kGfxLinkVertexShader, shader, 0u, uint32_t(set->declaration),
              scratch + kStrideAt, uint32_t(set->pixelShader));
  }
  console::OperatorDelete(ctx, scratch);
}

}  // namespace zt::guest::shaders
