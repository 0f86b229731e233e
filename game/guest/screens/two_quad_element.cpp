/*
 * Runs an element made of two quads, the first able to swap its texture for a limited time.
 * Configuration copies the element's colours, texture coordinates and style into the first quad
 * and leaves the timer stopped. The update places the corners when the element has changed,
 * derives the second quad from the first, and counts down a running swap. A matching event starts
 * that swap, and drawing queues both quads as the last update left them.
 */
#include <cstring>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_menus.h"
#include "game/guest/scene/math.h"
#include "game/guest/screens/sprite_elements.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/ui/table_quads.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_sprites.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::ui {
namespace {

DoubleQuadElement* View(rex::PPCContext& ctx, uint32_t element) { return ctx.memory->View<DoubleQuadElement>(element); }

uint32_t FirstQuad(uint32_t element) { return element + uint32_t(offsetof(DoubleQuadElement, first)); }
uint32_t SecondQuad(uint32_t element) { return element + uint32_t(offsetof(DoubleQuadElement, second)); }

}  // namespace

// Each corner is taken relative to the anchor, scaled by the size, then moved by the matrix, so
// the anchor point itself lands on the matrix's origin. With a size.x of 64, a corner one unit
// right of the anchor is at 64 before the matrix applies.
void PlaceQuadCorners(rex::PPCContext& ctx, UiQuad& quad, const scene::Mat4& matrix, int32_t anchor, scene::Vec3 size) {
  const rex::Memory& m = *ctx.memory;
  const scene::Vec3 a = scene::LoadVector(m, EmitSpriteQuad(ctx, 0, anchor));
  for (uint32_t k = 0; k < 4; ++k) {
    const scene::Vec3 c = scene::LoadVector(m, image::kUiCornerTable + 12 * k);
    const scene::Vec3 at = scene::TransformPoint(
        matrix, {float(c.x - a.x) * size.x, float(c.y - a.y) * size.y, float(c.z - a.z) * size.z});
    quad.vertices[k].x = at.x;
    quad.vertices[k].y = at.y;
    quad.vertices[k].z = at.z;
  }
}

// Lua errors can cross this frame (the table glue runs in the creating
// script): it holds only trivially destructible values.
void ConfigureTwoQuadElement(rex::PPCContext& ctx, uint32_t element, uint32_t state) {
  const rex::Memory& m = *ctx.memory;
  const TableKey player = KeyOf(m, image::kSpritesPlayerKey);
  script::GetTableNumberField(ctx, state, player.text, element + uint32_t(offsetof(DoubleQuadElement, trigger)));
  DoubleQuadElement* e = View(ctx, element);
  const ElementUvSet& uv = e->base.uvSets[0];
  for (uint32_t k = 0; k < 4; ++k) {
    UiQuadVertex& v = e->first.vertices[k];
    std::memcpy(v.colour, e->base.colours[k], 4);
    v.u0 = uv.uv[k][0];
    v.v0 = uv.uv[k][1];
    // Both coordinate pairs of a vertex get the same values, so either texture stage samples the
    // same spot.
    v.u1 = uv.uv[k][0];
    v.v1 = uv.uv[k][1];
  }
  e->first.textures[0] = uv.texture;
  // The timer is loaded here but does not count, because the update looks at it only while running
  // is set.
  e->timer = image::Read(m, image::kSpritesFlashTime);
  e->first.textures[1] = 0;
  e->running = 0;
  // The element's texture record is the quad's style block.
  e->first.style = *m.View<UiQuadStyle>(element + uint32_t(offsetof(UiElement, textureFlags)));
}

void UpdateTwoQuadElement(rex::PPCContext& ctx, uint32_t element, float step) {
  const rex::Memory& m = *ctx.memory;
  DoubleQuadElement* e = View(ctx, element);
  // Any set bit rebuilds both quads, and the mask is cleared at the end of the block, so an
  // unchanged element keeps its corners from frame to frame.
  if (e->base.changeMask != 0) {
    const scene::Unit u = scene::ReadUnit(m);
    const scene::Mat4 placed = scene::TranslateLocal(scene::Load(e->base.local), scene::Load(e->base.position), u);
    PlaceQuadCorners(ctx, e->first, scene::MultiplyAffine(placed, scene::Load(e->base.second), u), e->base.anchor,
                     scene::Load(e->base.size));
    // The fill has to come after the corners are placed and before the second quad's texture and
    // blend are written, or it could undo those two.
    UiQuadFill(ctx, SecondQuad(element), FirstQuad(element));
    e->base.changeMask = 0;
    // The second quad glows: its own texture, its own blend mode.
    e->second.textures[0] = int32_t(image::Read(m, image::kTwoQuadGlowTexture));
    const uint8_t blend = uint8_t(image::Read(m, image::kTwoQuadGlowBlend) & kQuadBlendMask);
    // Only the low five bits of the old control byte survive: 0xE3 keeps 0x03 before the blend
    // mode is merged in.
    e->second.style.control = uint8_t((e->second.style.control & 0x1F) | blend << kQuadBlendShift);
  }
  if (e->running != 0) {
    const float zero = image::Read(m, image::kSpritesZero);
    e->timer = float(e->timer) - step;
    // The negated test also ends the swap if the timer is not a number.
    if (!(float(e->timer) > zero)) {
      e->timer = zero;
      e->running = 0;
      // Back to the element's own texture.
      e->first.textures[0] = e->base.uvSets[0].texture;
    }
  }
}

void DoubleQuadElementEvent(rex::PPCContext& ctx, uint32_t element, uint32_t event) {
  const rex::Memory& m = *ctx.memory;
  DoubleQuadElement* e = View(ctx, element);
  const UiEvent* ev = m.View<UiEvent>(event);
  // Both sides are compared as floats, so whole numbers above 16777216 may match a neighbour.
  if (float(int32_t(e->trigger)) != float(ev->value1)) return;
  const TableKey name = KeyOf(m, image::kTwoQuadFlashEvent);
  // The compare is bounded by the name field's size, so a name that fills the field needs no
  // terminator.
  if (std::strncmp(ev->name, name.text, sizeof(ev->name)) != 0) return;
  // Only the texture changes; the coordinates stay those of set 0. A second event during a swap
  // starts the full time again.
  e->first.textures[0] = e->base.uvSets[1].texture;
  e->timer = image::Read(m, image::kSpritesFlashTime);
  e->running = 1;
}

void DrawTwoQuadElement(rex::PPCContext& ctx, uint32_t element) {
  const uint32_t list = image::Read(image::kUiQuadListGlobal);
  // The second quad is queued first, so a list drawn in order puts the first quad on top.
  AddUiQuad(ctx, list, SecondQuad(element));
  AddUiQuad(ctx, list, FirstQuad(element));
}

void RegisterTwoQuadFunctions(rex::FunctionTable& table) {
  RegisterEntry<&ConfigureTwoQuadElement>(table, image::kConfigureTwoQuadElementEntry);
  RegisterEntry<&UpdateTwoQuadElement>(table, image::kUpdateTwoQuadElementEntry);
  RegisterEntry<&DoubleQuadElementEvent>(table, image::kDoubleQuadElementEventEntry);
  RegisterEntry<&DrawTwoQuadElement>(table, image::kDrawTwoQuadElementEntry);
}

}  // namespace zt::guest::ui
