#pragma once
// What the panels' draws share: laying quads out under the element's placed
// transform, copying the element's state words and colours into quads, and
// appending a run of quads to the interface quad list.
#include <cstdint>

#include "game/guest/ui/ui_records.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::ui {

// The element's local transform moved by its position, times its second
// matrix, held on the guest stack for DrawTransformedQuad. Draws only: no
// Lua error crosses them.
class PlacedQuads {
 public:
  PlacedQuads(rex::PPCContext& ctx, uint32_t element);
  // Lays `quad` out as a w x h rectangle at (x, y, 0) of the element's
  // space with the texture window (u, v) + (us, vs).
  void Place(uint32_t quad, float x, float y, float w, float h, float u, float v, float us, float vs);

 private:
  rex::PPCContext& ctx_;
  rex::StackScope scope_;  // the matrix, then the origin point
};

// The element's quad state words (+184, 16 bytes) into the quad's style block.
void CopyElementStyle(rex::PPCContext& ctx, uint32_t element, uint32_t quad);
// Vertex k's colour = the element's corner colour k.
void CopyElementColours(rex::PPCContext& ctx, uint32_t element, uint32_t quad);
// AddUiQuad of `count` consecutive quads from `first` on the interface list.
void AppendQuads(rex::PPCContext& ctx, uint32_t first, uint32_t count);

}  // namespace zt::guest::ui
