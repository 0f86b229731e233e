#pragma once
// The quad element (type 0): one textured, coloured rectangle placed by
// the element's transform and anchor.
#include <cstdint>

#include "game/guest/ui/ui_records.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::ui {

// The element's own quad after the base record.
struct QuadElement {
  UiElement base;  // +0
  UiQuad quad;     // +692
};
static_assert(sizeof(QuadElement) == 844);
static_assert(offsetof(QuadElement, quad) == 692);

// The type's draw: rebuilds what the change mask names (geometry, colours,
// texture coordinates), then appends the quad to the interface quad list.
void DrawQuadElement(rex::PPCContext& ctx, uint32_t element);

}  // namespace zt::guest::ui
