/*
 * Draws a single rectangle whose vertices are kept in the element between frames. When the change
 * mask is set, the matrix is built from the element's transforms, the marked vertex data is
 * rewritten and the mask is cleared. The quad is then handed to the interface quad list on every
 * call, changed or not.
 */
#include "game/guest/screens/quad_element.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "game/guest/image_data_ui.h"
#include "game/guest/scene/math.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_sprites.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {

void DrawQuadElement(rex::PPCContext& ctx, uint32_t element) {
  const rex::Memory& m = *ctx.memory;
  QuadElement* e = m.View<QuadElement>(element);
  const uint8_t mask = e->base.changeMask;
  if (mask != 0) {
    const scene::Unit u = scene::ReadUnit(m);
    // The call's result is used as the address of the anchor's vector, in the same units as the
    // corner table.
    const scene::Vec3 a = scene::LoadVector(m, EmitSpriteQuad(ctx, 0, e->base.anchor));
    const scene::Mat4 placed = scene::TranslateLocal(scene::Load(e->base.local), scene::Load(e->base.position), u);
    const scene::Mat4 matrix = scene::MultiplyAffine(placed, scene::Load(e->base.second), u);
    const scene::Vec3 size = scene::Load(e->base.size);
    const ElementUvSet* sets = e->base.uvSets;
    for (uint32_t i = 0; i < 4; ++i) {
      UiQuadVertex& v = e->quad.vertices[i];
      if (mask & kChangeGeometry) {
        const scene::Vec3 c = scene::LoadVector(m, image::kUiCornerTable + 12 * i);
        // Subtracting the anchor before scaling puts the anchor point at the local origin. With
        // corner x 1, anchor x 0.5 and width 200, the vertex lies at +100 before the matrix is
        // applied.
        const scene::Vec3 at = scene::TransformPoint(
            matrix, {float(c.x - a.x) * size.x, float(c.y - a.y) * size.y, float(c.z - a.z) * size.z});
        v.x = at.x;
        v.y = at.y;
        v.z = at.z;
      }
      if (mask & kChangeColours) std::copy(e->base.colours[i], e->base.colours[i] + 4, v.colour);
      if (mask & kChangeUvs) {
        // A set that is not in use leaves the quad's earlier coordinates, and below its texture,
        // as they were.
        if (sets[0].used) {
          v.u0 = sets[0].uv[i][0];
          v.v0 = sets[0].uv[i][1];
        }
        if (sets[1].used) {
          v.u1 = sets[1].uv[i][0];
          v.v1 = sets[1].uv[i][1];
        }
      }
    }
    if (mask & kChangeUvs) {
      if (sets[0].used) e->quad.textures[0] = sets[0].texture;
      if (sets[1].used) e->quad.textures[1] = sets[1].texture;
      // The element's texture record (+184) is the quad's style block.
      std::vector<uint8_t> record(sizeof(UiQuadStyle));
      m.ReadBytes(element + uint32_t(offsetof(UiElement, textureFlags)), record.data(), uint32_t(record.size()));
      m.WriteBytes(element + uint32_t(offsetof(QuadElement, quad) + offsetof(UiQuad, style)), record.data(),
                   uint32_t(record.size()));
    }
    e->base.changeMask = 0;
  }
  AddUiQuad(ctx, image::Read(image::kUiQuadListGlobal), element + uint32_t(offsetof(QuadElement, quad)));
}

}  // namespace zt::guest::ui
