// What the panels' draws share: quads under the element's placed
// transform, its state words and colours, and appending runs of quads.
#include "game/guest/screens/panel_layout.h"

#include <algorithm>
#include <cstddef>

#include "game/guest/image_data_lists.h"
#include "game/guest/scene/math.h"
#include "game/guest/ui/table_quads.h"
#include "game/guest/ui/ui_quads.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {

// Places quads in an element's space and copies the element's state into them. The constructor
// builds one matrix on the guest stack, and Place reuses it for each quad, so the object must
// outlive its Place calls and does not notice later changes to the element's transform. The copy
// functions and AppendQuads need no such object and work on guest addresses directly.
PlacedQuads::PlacedQuads(rex::PPCContext& ctx, uint32_t element) : ctx_(ctx), scope_(ctx, 64 + 16) {
  const rex::Memory& m = *ctx.memory;
  const UiElement* e = m.View<UiElement>(element);
  const scene::Unit u = scene::ReadUnit(m);
  // The position is applied to the local transform before the second matrix, so that matrix acts
  // on the moved element too.
  const scene::Mat4 placed = scene::TranslateLocal(scene::Load(e->local), scene::Load(e->position), u);
  scene::StoreMatrix(m, scope_.address(), scene::MultiplyAffine(placed, scene::Load(e->second), u));
}

void PlacedQuads::Place(uint32_t quad, float x, float y, float w, float h, float u, float v, float us, float vs) {
  const rex::Memory& m = *ctx_.memory;
  // The matrix takes the first 64 bytes of the scope; the point behind it is overwritten by each
  // call.
  const uint32_t origin = scope_.address() + 64;
  scene::StoreVector(m, origin, {x, y, image::Read(m, image::kListsZero)});
  DrawTransformedQuad(ctx_, quad, origin, scope_.address(), w, h, u, v, us, vs);
}

void CopyElementStyle(rex::PPCContext& ctx, uint32_t element, uint32_t quad) {
  const rex::Memory& m = *ctx.memory;
  uint8_t words[sizeof(UiQuadStyle)];
  // Raw bytes go across unconverted, so the guest's byte order is preserved.
  m.ReadBytes(element + uint32_t(offsetof(UiElement, textureFlags)), words, sizeof(words));
  m.WriteBytes(quad + uint32_t(offsetof(UiQuad, style)), words, sizeof(words));
}

void CopyElementColours(rex::PPCContext& ctx, uint32_t element, uint32_t quad) {
  const UiElement* e = ctx.memory->View<UiElement>(element);
  UiQuad* q = ctx.memory->View<UiQuad>(quad);
  for (uint32_t k = 0; k < 4; ++k) std::copy(e->colours[k], e->colours[k] + 4, q->vertices[k].colour);
}

void AppendQuads(rex::PPCContext& ctx, uint32_t first, uint32_t count) {
  const uint32_t list = image::Read(image::kUiQuadListGlobal);
  // Quads are appended in address order, `sizeof(UiQuad)` apart, so `first` must start a
  // contiguous array; a count of 0 adds nothing.
  for (uint32_t i = 0; i < count; ++i) AddUiQuad(ctx, list, first + i * uint32_t(sizeof(UiQuad)));
}

}  // namespace zt::guest::ui
