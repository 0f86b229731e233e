// The nine-quad panel (type 3): a rectangle cut into four corners that keep
// their size, four edges that stretch one way and a centre that stretches
// both, all from one texture rectangle.
#include <algorithm>
#include <cstddef>

#include "game/guest/image_data_lists.h"
#include "game/guest/screens/panel_layout.h"
#include "game/guest/screens/panel_records.h"
#include "game/guest/screens/panels.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::ui {
namespace {

uint32_t Piece(uint32_t element, uint32_t i) {
  return element + uint32_t(offsetof(PanelElement, pieces)) + i * uint32_t(sizeof(UiQuad));
}

// The pieces' vertices and first texture coordinates. The texture
// rectangle is the first texture set's top-left and bottom-right corners.
void LayOutPieces(rex::PPCContext& ctx, uint32_t element) {
  const rex::Memory& m = *ctx.memory;
  const PanelElement* p = m.View<PanelElement>(element);
  const float zero = image::Read(m, image::kListsZero);
  const float share = image::Read(m, image::kPanelCornerShare);
  const float corners = image::Read(m, image::kPanelCornerCount);
  const float width = p->base.size.x, height = p->base.size.y;
  const float cw = std::min(float(share * width), float(p->borderWidth));
  const float ch = std::min(float(share * height), float(p->borderHeight));
  const float mw = std::max(float(width - float(corners * cw)), zero);
  const float mh = std::max(float(height - float(corners * ch)), zero);
  const ElementUvSet& set = p->base.uvSets[0];
  const float su = set.uv[0][0], sv = set.uv[0][1], eu = set.uv[2][0], ev = set.uv[2][1];
  const float tu = p->borderU, tv = p->borderV;
  const float du = float(eu - su) - float(corners * tu);
  const float dv = float(ev - sv) - float(corners * tv);
  const float far_x = width - cw, far_y = height - ch;
  const float far_u = eu - tu, far_v = ev - tv;
  const float mid_u = su + tu, mid_v = sv + tv;

  struct Layout {
    float x, y, w, h, u, v, us, vs;
  };
  const Layout pieces[kPanelPieceCount] = {
      {zero, zero, cw, ch, su, sv, tu, tv},          // corner at the origin
      {far_x, zero, cw, ch, far_u, sv, tu, tv},      // corner along x
      {zero, far_y, cw, ch, su, far_v, tu, tv},      // corner along y
      {far_x, far_y, cw, ch, far_u, far_v, tu, tv},  // opposite corner
      {cw, ch, mw, mh, mid_u, mid_v, du, dv},        // centre
      {cw, zero, mw, ch, mid_u, sv, du, tv},         // edge along x, origin side
      {zero, ch, cw, mh, su, mid_v, tu, dv},         // edge along y, origin side
      {cw, far_y, mw, ch, mid_u, far_v, du, tv},     // edge along x, far side
      {far_x, ch, cw, mh, far_u, mid_v, tu, dv},     // edge along y, far side
  };
  PlacedQuads placed(ctx, element);
  for (uint32_t i = 0; i < kPanelPieceCount; ++i) {
    const Layout& l = pieces[i];
    placed.Place(Piece(element, i), l.x, l.y, l.w, l.h, l.u, l.v, l.us, l.vs);
  }
}

// The state words, and each texture set's word where the set is in use.
void CopyPieceTextures(rex::PPCContext& ctx, uint32_t element) {
  const rex::Memory& m = *ctx.memory;
  const PanelElement* p = m.View<PanelElement>(element);
  for (uint32_t i = 0; i < kPanelPieceCount; ++i) {
    CopyElementStyle(ctx, element, Piece(element, i));
    UiQuad* q = m.View<UiQuad>(Piece(element, i));
    for (uint32_t s = 0; s < 2; ++s) {
      if (p->base.uvSets[s].used != 0) q->textures[s] = p->base.uvSets[s].texture;
    }
  }
}

}  // namespace

void DrawNineQuadPanel(rex::PPCContext& ctx, uint32_t element) {
  PanelElement* p = ctx.memory->View<PanelElement>(element);
  const uint8_t mask = p->base.changeMask;
  if (mask != 0) {
    if (mask & kChangeGeometry) LayOutPieces(ctx, element);
    if (mask & kChangeUvs) CopyPieceTextures(ctx, element);
    if (mask & kChangeColours) {
      for (uint32_t i = 0; i < kPanelPieceCount; ++i) CopyElementColours(ctx, element, Piece(element, i));
    }
    p->base.changeMask = 0;
  }
  AppendQuads(ctx, Piece(element, 0), kPanelPieceCount);
}

}  // namespace zt::guest::ui
