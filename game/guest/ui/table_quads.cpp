/*
 * Lays out textured quads in console memory and fills their texture windows, styles and colours
 * from script tables. LayOutQuad does the vertex work for DrawTransformedQuad, TransformedQuads
 * and ConfigureQuadFromTable; TransformedQuads differs in reading the corner table and the
 * transform once for many quads. The script readers copy their keys out of the image, take a block
 * on the guest stack and run a body under RunGuarded that passes each field through that block.
 * Restoring r1 gives the block back, so its results must be read before that. KeyOf, TextAt and
 * ScanColourText stand apart from the quads and serve other table readers too.
 */
#include "game/guest/ui/table_quads.h"

#include <cstdio>
#include <string>

#include "game/guest/image_data_ui.h"
#include "game/guest/scene/math.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/ui_records.h"
#include "runtime/rex/host_fma.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {
namespace {

using script::GetTableFloatField;
using script::GetTableNumberField;
using script::GetTableStringField;
using script::PushTableField;

// The corner table's (a, b, c) by corner.
const image::Float* const kCorners[4][3] = {
    {&image::kUiCorner0X, &image::kUiCorner0Y, &image::kUiCorner0Z},
    {&image::kUiCorner1X, &image::kUiCorner1Y, &image::kUiCorner1Z},
    {&image::kUiCorner2X, &image::kUiCorner2Y, &image::kUiCorner2Z},
    {&image::kUiCorner3X, &image::kUiCorner3Y, &image::kUiCorner3Z},
};


// Returns a copy, so a caller with many quads can hold it and save twelve corner reads and the
// read of the zero for each quad.
QuadCorners ReadCorners(const rex::Memory& m) {
  QuadCorners c;
  c.reset = image::Read(m, image::kUiZero);
  for (uint32_t k = 0; k < 4; ++k) {
    for (uint32_t i = 0; i < 3; ++i) c.corner[k][i] = image::Read(m, *kCorners[k][i]);
  }
  return c;
}

// Built for processors with fused multiply-add too: the transform's fused
// sums are then instructions instead of library calls (same results).
REX_FMA_CLONES void LayOutQuad(const rex::Memory& m, uint32_t quad, const QuadCorners& corners,
                               const scene::Vec3& origin, const scene::Mat4& transform, float width, float height,
                               const TextureWindow& window) {
  UiQuad* q = m.View<UiQuad>(quad);
  for (uint32_t k = 0; k < 4; ++k) {
    const float a = corners.corner[k][0], b = corners.corner[k][1], c = corners.corner[k][2];
    // Scaling comes before the transform, so width and height are in the transform's input space.
    // For a corner with a = 1 and b = 0, an origin x of 10 and a width of 64 give x = 74 here, and
    // y stays at the origin's.
    scene::Vec3 p{origin.x + a * width, origin.y + b * height, origin.z + c * corners.reset};
    UiQuadVertex& v = q->vertices[k];
    const scene::Vec3 at = scene::TransformPoint(transform, p);
    v.x = at.x;
    v.y = at.y;
    v.z = at.z;
    // The coordinates come from the raw corner values, not from the scaled position: with a = 1,
    // u_scale 0.25 and u_offset 0.5, u0 is 0.75 whatever the quad's width.
    v.u0 = a * window.u_scale + window.u_offset;
    v.v0 = b * window.v_scale + window.v_offset;
  }
}

void LayOutQuad(const rex::Memory& m, uint32_t quad, scene::Vec3 origin, const scene::Mat4& transform, float width,
                float height, TextureWindow window) {
  LayOutQuad(m, quad, ReadCorners(m), origin, transform, width, height, window);
}

// Scratch words in console memory for the glue's results, on the guest
// stack (the caller restores r1; after a Lua error the enclosing entry does).
constexpr uint32_t kScratchSize = 32;

struct QuadKeys {
  TableKey id, u, v, width, height;
};
// Runs before the guarded call, because reading a key makes a string object, which must not be
// alive in a frame that a Lua error can cross.
QuadKeys LoadQuadKeys(const rex::Memory& m) {
  return {KeyOf(m, image::kTextureKeyId), KeyOf(m, image::kTextureKeyU), KeyOf(m, image::kTextureKeyV),
          KeyOf(m, image::kTextureKeyWidth), KeyOf(m, image::kTextureKeyHeight)};
}

struct QuadCall {
  rex::PPCContext* ctx;
  uint32_t state;
  const char* key;
  QuadKeys keys;
  uint32_t scratch;
  bool found = false;
};

// Reads the window into scratch +0..+12 and the id into +16.
void QuadBody(lua_State* L, void* data) {
  auto& c = *static_cast<QuadCall*>(data);
  rex::PPCContext& ctx = *c.ctx;
  // For any other type found stays false, and ConfigureQuadFromTable then leaves the quad alone.
  if (PushTableField(ctx, c.state, c.key) != LUA_TTABLE) return;
  // The pushed key sits on top of the outer table, which is therefore at -2; the lookup replaces
  // the key with the sub-table that the field readers below work on.
  lua_pushstring(L, c.key);
  lua_gettable(L, -2);
  GetTableFloatField(ctx, c.state, c.keys.u.text, c.scratch + 0);
  GetTableFloatField(ctx, c.state, c.keys.v.text, c.scratch + 4);
  GetTableFloatField(ctx, c.state, c.keys.width.text, c.scratch + 8);
  GetTableFloatField(ctx, c.state, c.keys.height.text, c.scratch + 12);
  GetTableNumberField(ctx, c.state, c.keys.id.text, c.scratch + 16);
  // Pops the sub-table, so the outer table is at the top again for the caller.
  lua_settop(L, -2);
  // Set last, so it is true only once all five fields have been through their readers.
  c.found = true;
}

struct StyleKeys {
  TableKey style, shader, blend, colours[3];
};

struct StyleCall {
  rex::PPCContext* ctx;
  uint32_t state;
  uint32_t style;
  StyleKeys keys;
  uint32_t scratch;
};

// The control byte with `value & 7` in the three bits from `shift`.
uint8_t WithField(uint8_t control, uint32_t shift, int32_t value) {
  // Only the low three bits of the value count: 9 is stored as 1 and -1 as 7. With control 0xFF,
  // shift 3 and value 2, the mask leaves 0xC7 and the result is 0xD7.
  return uint8_t((control & ~(0x07u << shift)) | ((uint32_t(value) & 0x07u) << shift));
}

void StyleBody(lua_State* L, void* data) {
  auto& c = *static_cast<StyleCall*>(data);
  rex::PPCContext& ctx = *c.ctx;
  rex::Memory& m = *ctx.memory;
  uint32_t control = c.style + offsetof(UiQuadStyle, control);
  if (PushTableField(ctx, c.state, c.keys.style.text) != LUA_TTABLE) {
    m.Write<uint8_t>(control, 0);
    return;
  }
  lua_pushstring(L, c.keys.style.text);
  lua_gettable(L, -2);
  // The type is tested first, so a field that is not a number keeps its old bits. The byte is read
  // back for each field because shader and blend share it.
  if (PushTableField(ctx, c.state, c.keys.shader.text) == LUA_TNUMBER) {
    GetTableNumberField(ctx, c.state, c.keys.shader.text, c.scratch);
    m.Write<uint8_t>(control, WithField(m.Read<uint8_t>(control), kQuadShaderShift, m.Read<int32_t>(c.scratch)));
  }
  if (PushTableField(ctx, c.state, c.keys.blend.text) == LUA_TNUMBER) {
    GetTableNumberField(ctx, c.state, c.keys.blend.text, c.scratch);
    m.Write<uint8_t>(control, WithField(m.Read<uint8_t>(control), kQuadBlendShift, m.Read<int32_t>(c.scratch)));
  }
  for (uint32_t j = 0; j < 3; ++j) {
    if (PushTableField(ctx, c.state, c.keys.colours[j].text) != LUA_TSTRING) continue;
    // The scratch word receives the text's address and is reused for each colour, so it is
    // consumed before the next pass.
    GetTableStringField(ctx, c.state, c.keys.colours[j].text, c.scratch);
    UiColourFromText(ctx, c.style + offsetof(UiQuadStyle, colours) + 4 * j, m.Read<uint32_t>(c.scratch));
  }
  lua_settop(L, -2);
}

// Whether a scan format converts only integers, at most four of them.
bool IsIntegerFormat(const std::string& format) {
  int conversions = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (++i == format.size()) return false;
    if (format[i] == '%') continue;
    // The character right after the percent sign must be the conversion itself, so a width, a star
    // or a length modifier, as in %2d or %ld, is refused as well.
    if (format[i] != 'd' && format[i] != 'i') return false;
    ++conversions;
  }
  // The scan passes four targets; a fifth conversion would write through a pointer that was not
  // given.
  return conversions <= 4;
}

}  // namespace

TableKey KeyOf(const rex::Memory& memory, const image::String& key) {
  TableKey k{};
  // Keeps at most 47 characters and a terminator; a longer key is cut and would then be looked up
  // under its shortened name.
  std::snprintf(k.text, sizeof(k.text), "%s", image::Read(memory, key).c_str());
  return k;
}

TableKey TextAt(const rex::Memory& memory, uint32_t text) {
  TableKey k{};
  if (text != 0) std::snprintf(k.text, sizeof(k.text), "%s", memory.ReadCString(text, sizeof(k.text)).c_str());
  return k;
}

ColourNumbers ScanColourText(const rex::Memory& memory, uint32_t text) {
  ColourNumbers c{};
  if (text == 0) return c;
  std::string format = image::Read(memory, image::kUiColourScanFormat);
  if (!IsIntegerFormat(format)) return c;
  std::string s = memory.ReadCString(text);
  // The result is not needed: a number that is not matched keeps the 0 it was initialised with.
  std::sscanf(s.c_str(), format.c_str(), &c.n[0], &c.n[1], &c.n[2], &c.n[3]);
  return c;
}

void DrawTransformedQuad(rex::PPCContext& ctx, uint32_t quad, uint32_t origin, uint32_t transform, float width,
                         float height, float u_offset, float v_offset, float u_scale, float v_scale) {
  const rex::Memory& m = *ctx.memory;
  LayOutQuad(m, quad, scene::LoadVector(m, origin), scene::LoadMatrix(m, transform), width, height,
             {u_offset, v_offset, u_scale, v_scale});
}

// Both copies are taken here, so later changes to the corner table or the transform do not reach
// Lay. The memory is held by reference and must outlive the object.
TransformedQuads::TransformedQuads(const rex::Memory& memory, uint32_t transform)
    : memory_(memory), corners_(ReadCorners(memory)), transform_(scene::LoadMatrix(memory, transform)) {}

void TransformedQuads::Lay(uint32_t quad, const scene::Vec3& origin, float width, float height,
                           const TextureWindow& window) const {
  LayOutQuad(memory_, quad, corners_, origin, transform_, width, height, window);
}

void ConfigureQuadFromTable(rex::PPCContext& ctx, uint32_t quad, uint32_t state, const char* key, uint32_t origin,
                            float width, float height) {
  rex::Memory& m = *ctx.memory;
  lua_State* L = script::StateAt(m, state);
  if (L == nullptr) return;
  QuadCall call{&ctx, state, key, LoadQuadKeys(m), 0};
  uint64_t r1 = ctx.r[1];
  call.scratch = script::PushGuestBlock(ctx, kScratchSize);
  script::RunGuarded(ctx, L, &QuadBody, &call, "a quad description");
  // The window's four floats and the id take 20 of the block's 32 bytes. They are read while r1
  // still covers the block, before it is restored below.
  if (call.found) {
    TextureWindow window{m.Read<float>(call.scratch), m.Read<float>(call.scratch + 4), m.Read<float>(call.scratch + 8),
                         m.Read<float>(call.scratch + 12)};
    int32_t texture = m.Read<int32_t>(call.scratch + 16);
    LayOutQuad(m, quad, scene::LoadVector(m, origin), scene::Identity(scene::ReadUnit(m)), width, height, window);
    m.Write<int32_t>(quad + offsetof(UiQuad, textures), texture);
  }
  ctx.r[1] = r1;
}

void ReadTableVec3(rex::PPCContext& ctx, uint32_t style, uint32_t state) {
  rex::Memory& m = *ctx.memory;
  lua_State* L = script::StateAt(m, state);
  if (L == nullptr) return;
  StyleCall call{&ctx, state, style,
                 {KeyOf(m, image::kStyleKey),
                  KeyOf(m, image::kStyleKeyShader),
                  KeyOf(m, image::kStyleKeyBlend),
                  {KeyOf(m, image::kStyleKeyColour0), KeyOf(m, image::kStyleKeyColour1),
                   KeyOf(m, image::kStyleKeyColour2)}},
                 0};
  uint64_t r1 = ctx.r[1];
  call.scratch = script::PushGuestBlock(ctx, kScratchSize);
  script::RunGuarded(ctx, L, &StyleBody, &call, "a quad style");
  ctx.r[1] = r1;
}

void UiColourFromText(rex::PPCContext& ctx, uint32_t result, uint32_t text) {
  ColourNumbers c = ScanColourText(*ctx.memory, text);
  // The numbers 255, 16, 32, 48 give 0x102030FF. Nothing is masked, so a second-last number of 256
  // spills into the byte above it, and -1 as the first number sets every bit.
  uint32_t word = (uint32_t(c.n[1]) << 24) | (uint32_t(c.n[2]) << 16) | (uint32_t(c.n[3]) << 8) | uint32_t(c.n[0]);
  ctx.memory->Write<uint32_t>(result, word);
}

}  // namespace zt::guest::ui
