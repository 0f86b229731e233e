#pragma once
// Quads laid out from the unit corner table and described by script
// tables: a texture window and id, a style of shader pair, blend mode and
// three colour texts. Also the pieces that every reader of the scripts'
// description tables shares: keys copied out of the image, and the colour
// texts' four numbers.
#include <cstdint>

#include "game/guest/image_data.h"
#include "game/guest/scene/math.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::ui {

// Fills the four vertices' positions and first texture coordinates of the
// quad from the corner table: corner (a, b, c) lands at the origin plus
// (a w, b h, c times the image's zero), moved by the transform; its
// coordinates are (a uScale + uOffset, b vScale + vOffset). Nothing else of
// the quad changes.
void DrawTransformedQuad(rex::PPCContext& ctx, uint32_t quad, uint32_t origin, uint32_t transform, float width,
                         float height, float u_offset, float v_offset, float u_scale, float v_scale);

// The corner table as the image holds it, and the image's zero for c.
struct QuadCorners {
  float corner[4][3];
  float reset;
};
struct TextureWindow {
  float u_offset, v_offset, u_scale, v_scale;
};
// DrawTransformedQuad for a run of quads with one transform: the corner
// table and the transform are read once, when neither changes between the
// quads (a line of text).
class TransformedQuads {
 public:
  TransformedQuads(const rex::Memory& memory, uint32_t transform);
  void Lay(uint32_t quad, const scene::Vec3& origin, float width, float height, const TextureWindow& window) const;

 private:
  const rex::Memory& memory_;
  QuadCorners corners_;
  scene::Mat4 transform_;
};

// When the table at the stack top holds a table under `key`: reads its
// texture window and id, lays the quad out with the identity and sets its
// first texture. Otherwise the quad is left as it was.
void ConfigureQuadFromTable(rex::PPCContext& ctx, uint32_t quad, uint32_t state, const char* key, uint32_t origin,
                            float width, float height);
// Reads the style sub-table of the table at the stack top into the
// UiQuadStyle at `style`: shader pair and blend mode where they are numbers,
// each colour where it is a text. Without the sub-table only the control
// byte is cleared.
void ReadTableVec3(rex::PPCContext& ctx, uint32_t style, uint32_t state);
// The colour word of a text's four numbers n0 n1 n2 n3: n1 << 24 | n2 << 16
// | n3 << 8 | n0, unmasked; numbers the text lacks are 0.
void UiColourFromText(rex::PPCContext& ctx, uint32_t result, uint32_t text);

// --- Shared by the table readers ------------------------------------------------------------

// A key or name out of the image, in a fixed buffer: frames that a Lua
// error can cross hold no string objects.
struct TableKey {
  char text[48];
};
TableKey KeyOf(const rex::Memory& memory, const image::String& key);
// The text at a console address, cut to the buffer (empty for 0).
TableKey TextAt(const rex::Memory& memory, uint32_t text);

// The four integers of the console text at `text` by the image's colour
// scan format, 0 where it does not match (all 0 for a text address of 0).
// A format with conversions other than four or fewer integers scans
// nothing: its targets are four integers.
struct ColourNumbers {
  int32_t n[4];
};
ColourNumbers ScanColourText(const rex::Memory& memory, uint32_t text);

}  // namespace zt::guest::ui
