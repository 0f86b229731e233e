/*
 * Builds interface quads, gathers them in a fixed-size list and prepares what is needed to draw
 * them. UiQuadListInit has to give the list its array before AddUiQuad can keep anything.
 * CreateUiRenderResources stores the device, vertex declaration and shaders in that same list,
 * which UiRenderPassEntry hands to the render pass. LoadUiResourceBundle fills a separate texture
 * table, and UiTextureForId reads it to turn ids into textures. The colour blends depend on none
 * of this state and work on packed words, one byte at a time.
 */
#include "game/guest/ui/ui_quads.h"

#include <cmath>
#include <cstddef>
#include <iterator>
#include <cstring>
#include <limits>

#include "console/crt/format.h"
#include "console/crt/runtime_library.h"
#include "console/gfx/gfx.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/fatal_error.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/render/packed_resource.h"
#include "game/guest/render/shader_files.h"
#include "game/guest/render/vertex_declarations.h"
#include "game/guest/screens/quad_element.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_render_pass.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::ui {
namespace {

constexpr uint32_t kShaderPathBytes = 1024;

// The interface's vertex: position, colour, two coordinate sets.
struct DeclarationElement {
  uint16_t stream, offset;
  uint32_t type;
  uint8_t usage, usage_index;
};
// Each offset is the sum of the sizes before it: 12 bytes of position, 4 of colour and 8 for each
// coordinate set, so a vertex ends at byte 32. The offsets must agree with the layout of
// UiQuadVertex.
constexpr DeclarationElement kDeclaration[] = {
    {0, 0, 0x002A23B9, 0, 0},    // three floats, position
    {0, 12, 0x00182886, 10, 0},  // packed colour
    {0, 16, 0x002C23A5, 5, 0},   // two floats, texture coordinate 0
    {0, 24, 0x002C23A5, 5, 1},   // texture coordinate 1
    {0xFF, 0, 0xFFFFFFFF, 0, 0},  // the end
};

// Toward zero, saturating; NaN gives the lowest value, as the console does.
int64_t ToInt64(double v) {
  // The range is tested before the cast because converting an out-of-range double or a NaN to an
  // integer is undefined in C++. The two limits are -2^63 and 2^63; the latter is already one past
  // the largest int64_t.
  if (std::isnan(v) || v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  return int64_t(v);
}

}  // namespace

void UiQuadConstruct(rex::PPCContext& ctx, uint32_t quad) {
  UiQuad* q = ctx.memory->View<UiQuad>(quad);
  UiQuadConstruct(*q, image::Read(*ctx.memory, image::kUiZero));
}

void UiQuadConstruct(UiQuad& q, float zero) {
  for (UiQuadVertex& v : q.vertices) {
    v.x = zero;
    v.y = zero;
    v.z = zero;
  }
  q.style.control = 0;
  q.textures[0] = 0;
  q.textures[1] = 0;
}

// If the allocation gives 0, that 0 is still stored, and AddUiQuad then drops every quad instead
// of writing through it.
void UiQuadListInit(rex::PPCContext& ctx, uint32_t list) {
  const uint32_t quads = console::OperatorNewArray(ctx, kUiQuadCapacity * sizeof(UiQuad));
  if (quads != 0) {
    for (uint32_t i = 0; i < kUiQuadCapacity; ++i) UiQuadConstruct(ctx, quads + i * uint32_t(sizeof(UiQuad)));
  }
  UiQuadList* l = ctx.memory->View<UiQuadList>(list);
  l->quads = quads;
  l->defaultStyle.control = 0;
}

void UiQuadFill(rex::PPCContext& ctx, uint32_t dst, uint32_t src) {
  if (dst == src) return;
  // memmove allows the two quads to overlap in part; the same address has already returned above.
  std::memmove(ctx.memory->View<UiQuad>(dst), ctx.memory->View<UiQuad>(src), sizeof(UiQuad));
}

// The quad is copied, so the caller may reuse its own at once. With 3 quads held, the next goes to
// byte 3 x 152 = 456 of the array and the count becomes 4.
void AddUiQuad(rex::PPCContext& ctx, uint32_t list, uint32_t quad) {
  UiQuadList* l = ctx.memory->View<UiQuadList>(list);
  const uint32_t count = l->count;
  if (count >= kUiQuadCapacity || l->quads == 0) return;
  UiQuadFill(ctx, l->quads + count * uint32_t(sizeof(UiQuad)), quad);
  l->count = count + 1;
}

uint32_t UiTextureForId(rex::PPCContext& ctx, uint32_t table, int32_t id) {
  if (id >= 0 && id < int32_t(kUiTextureCount)) return ctx.memory->View<UiTextureTable>(table)->textures[id];
  // Ids past the table give 0. The lowest int32_t is turned away too, because its negation below
  // would overflow.
  if (id >= 0 || id == std::numeric_limits<int32_t>::min()) return 0;
  // Held until the return value has been read, so it covers both the pack lookup and the read from
  // the pack. An id of -3 asks for pack 3.
  core::CatalogueLock lock(ctx);
  const uint32_t pack = core::CataloguePackAt(ctx, image::Read(image::kSongCatalogue), -id);
  return pack == 0 ? 0u : uint32_t(ctx.memory->View<core::CataloguePack>(pack)->unlockIconSheet);
}

// A NaN passes both clamps, since its comparisons are false; ToInt64 then gives the lowest value,
// whose low byte is 0, so the whole colour comes out 0.
uint32_t LerpColour(const rex::Memory& m, uint32_t a, uint32_t b, float t) {
  const float zero = image::Read(m, image::kUiZero), limit = image::Read(m, image::kUiLerpLimit);
  if (t < zero) t = zero;
  if (t > limit) t = limit;
  uint32_t out = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const int32_t from = int32_t((a >> shift) & 0xFF), to = int32_t((b >> shift) & 0xFF);
    // The difference is signed, so a falling channel works as well. From 255 to 0 at t = 0.5 this
    // is -255 x 0.5 + 255 = 127.5, which ToInt64 cuts to 127 rather than rounding up.
    const float value = float(std::fma(double(to - from), double(t), double(from)));
    out |= (uint32_t(uint64_t(ToInt64(value))) & 0xFF) << shift;
  }
  return out;
}

void ColourLerp(rex::PPCContext& ctx, uint32_t result, uint32_t a, uint32_t b, float t) {
  ctx.memory->Write<uint32_t>(result, LerpColour(*ctx.memory, a, b, t));
}

// Each pair of words is read before its result is written, so the result may be the same address
// as a or b.
void ColourLerp4(rex::PPCContext& ctx, uint32_t result, uint32_t a, uint32_t b, float t) {
  const rex::Memory& m = *ctx.memory;
  for (uint32_t i = 0; i < 4; ++i) {
    ColourLerp(ctx, result + 4 * i, m.Read<uint32_t>(a + 4 * i), m.Read<uint32_t>(b + 4 * i), t);
  }
}

void UiRenderPassEntry(rex::PPCContext& ctx, uint32_t) {
  CallEntry<&UiRenderPass>(ctx, image::kUiRenderPass, image::Read(image::kUiQuadListGlobal));
}

void CreateUiRenderResources(rex::PPCContext& ctx, uint32_t quad_list, uint32_t device) {
  rex::Memory& m = *ctx.memory;
  m.View<UiQuadList>(quad_list)->device = device;
  {
    // The elements are needed only while the declaration is created; the block gives their stack
    // space back before the path buffer is taken.
    rex::StackScope elements(ctx, uint32_t(sizeof(render::VertexElement) * std::size(kDeclaration)));
    // Clears the whole array first, so any byte of an element that the loop does not set is zero.
    m.Fill(elements.address(), 0, elements.size());
    for (size_t i = 0; i < std::size(kDeclaration); ++i) {
      render::VertexElement* e = elements.view<render::VertexElement>(uint32_t(i * sizeof(render::VertexElement)));
      e->stream = kDeclaration[i].stream;
      e->offset = kDeclaration[i].offset;
      e->type = kDeclaration[i].type;
      e->usage = kDeclaration[i].usage;
      e->usageIndex = kDeclaration[i].usage_index;
    }
    const uint32_t declaration = console::GfxCreateVertexDeclaration(ctx, elements.address());
    m.View<UiQuadList>(quad_list)->declaration = declaration;
  }
  rex::StackScope path(ctx, kShaderPathBytes);
  // Each of the two names gives a vertex and a pixel shader, stored at index k of their arrays.
  // Both paths are built in the one buffer, so the vertex shader must be loaded before the pixel
  // path overwrites it.
  for (uint32_t k = 0; k < 2; ++k) {
    const uint32_t name = image::Read(m, *image::kUiShaderNameWords[k]);
    const console::FormatValue value[] = {{false, name, 0}};
    console::ValueArgs vertex_args(value);
    console::CrtSprintfS(ctx, path.address(), kShaderPathBytes, image::kUiVertexShaderFormat.address, vertex_args);
    CallEntry<&render::LoadVertexShaderFile>(ctx, image::kLoadVertexShaderFileEntry, path.address(),
                                             quad_list + uint32_t(offsetof(UiQuadList, vertexShaders)) + 4 * k);
    console::ValueArgs pixel_args(value);
    console::CrtSprintfS(ctx, path.address(), kShaderPathBytes, image::kUiPixelShaderFormat.address, pixel_args);
    CallEntry<&render::LoadPixelShaderFile>(ctx, image::kLoadPixelShaderFileEntry, path.address(),
                                            quad_list + uint32_t(offsetof(UiQuadList, pixelShaders)) + 4 * k);
  }
}

void LoadUiResourceBundle(rex::PPCContext& ctx, uint32_t table, uint32_t /*device*/) {
  rex::Memory& m = *ctx.memory;
  const uint32_t bundle = table + uint32_t(offsetof(UiTextureTable, bundle));
  const uint32_t loaded =
      CallEntry<&render::PackedResourceLoad>(ctx, image::kPackedResourceLoadEntry, bundle, image::kUiBundlePath.address);
  // The result is a status whose sign bit marks failure, hence the signed comparison.
  if (int32_t(loaded) < 0) {
    core::DamagedFileError(ctx, m.ReadCString(image::kUiBundlePath.address), render::LastBundleFailure());
  }
  // The bundle must be loaded before its textures can be looked up by name. Slot i receives the
  // texture of name i, the index that UiTextureForId takes as an id.
  for (uint32_t i = 0; i < kUiTextureCount; ++i) {
    const uint32_t name = image::Read(m, *image::kUiTextureNameWords[i]);
    const uint32_t texture = CallEntry<&render::PackedResourceFind>(ctx, image::kPackedResourceFindEntry, bundle, name);
    m.View<UiTextureTable>(table)->textures[i] = texture;
  }
}

void RegisterUiRenderEntries(rex::FunctionTable& table) {
  RegisterEntry<&UiRenderPass>(table, image::kUiRenderPass);
  RegisterEntry<&DrawQuadElement>(table, image::kDrawQuadElementEntry);
}

}  // namespace zt::guest::ui
