// Lays out arbitrary 16-bit texts with inline codes on a small face, in the
// mode, wrap width, character limit and figure mode the first bytes pick:
// every call returns, gives back its guest stack, queues at most the node
// pool and emits at most the quad list's capacity.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/guest_console.h"
#include "game/guest/ui/font_file.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/text_draw.h"
#include "game/guest/ui/ui_services.h"

namespace ui = zt::guest::ui;

namespace {

// Face 0: the printable ASCII codes, a pair (A, V), design size 16.
void LayFace(rex::PPCContext &ctx, uint32_t face) {
  rex::Memory &m = *ctx.memory;
  ui::FontFace *f = m.View<ui::FontFace>(face);
  const uint32_t count = 0x7F - 0x21;
  const uint32_t glyphs =
      m.heap().Allocate(count * uint32_t(sizeof(ui::FontGlyph)));
  for (uint32_t i = 0; i < count; ++i) {
    ui::FontGlyph *g =
        m.View<ui::FontGlyph>(glyphs + i * uint32_t(sizeof(ui::FontGlyph)));
    *g = ui::FontGlyph{};
    g->code = uint16_t(0x21 + i);
    g->u0 = 0.01f * float(i % 90);
    g->u1 = g->u0 + 0.01f;
    g->v1 = 0.5f;
    g->offsetX = int16_t(i % 3);
    g->cellWidth = int16_t(8 + i % 5);
    g->advance = int16_t(7 + i % 4);
  }
  const uint32_t pairs = m.heap().Allocate(8);
  m.Write<uint16_t>(pairs, 'A');
  m.Write<uint16_t>(pairs + 2, 'V');
  m.Write<uint8_t>(pairs + 4, 0xFD);
  f->textureWidth = 128;
  f->textureHeight = 64;
  f->designSize = 16;
  f->cellPadding = 1;
  f->tightSpacing = 1;
  f->glyphCount = int32_t(count);
  f->glyphs = glyphs;
  f->kerningCount = 1;
  f->kerningPairs = pairs;
  ui::InsertFontRecords(ctx, face);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static zt::fuzzing::GuestConsole console;
  rex::PPCContext &ctx = console.ctx();
  rex::Memory &m = console.memory();
  const uint32_t font = zt::guest::image::Read(zt::guest::image::kFont);
  const uint32_t list =
      zt::guest::image::Read(zt::guest::image::kUiQuadListGlobal);
  static const bool ready =
      (ui::TextObjectsStaticInit(ctx, font), ui::UiQuadListInit(ctx, list),
       LayFace(ctx, ui::FontFaceAddress(font, 0)), true);
  (void)ready;
  if (size < 4)
    return 0;

  ui::Font *f = m.View<ui::Font>(font);
  const int32_t mode = data[0] & 3;
  const float wrap = float(data[1]) * 2.0f;
  f->charLimit = data[2] < 200 ? -1 : int32_t(data[2] - 200);
  f->digitMode = data[3] & 3;
  f->tightSpacingOn = (data[3] >> 2) & 1;
  f->extentRequests[0].request = (data[3] >> 3) & 3;
  f->originX = 0.0f;
  f->originY = 0.0f;
  m.View<ui::UiQuadList>(list)->count = 0;

  // The units, terminated, in a block of their own.
  const size_t units = (size - 4) / 2;
  const uint32_t text = m.heap().Allocate(uint32_t(units + 1) * 2);
  for (size_t i = 0; i < units; ++i)
    m.Write<uint16_t>(text + uint32_t(2 * i),
                      uint16_t(data[4 + 2 * i] << 8 | data[5 + 2 * i]));
  m.Write<uint16_t>(text + uint32_t(2 * units), 0);

  const uint64_t r1 = ctx.r[1];
  ui::LayoutTextUtf16(ctx, font, text, ui::FontFaceAddress(font, 0), 0, 0, mode,
                      16.0f, wrap, 1.25f);
  if (ctx.r[1] != r1)
    std::abort();
  if (f->nodeList.count > ui::kTextLayoutNodeCount)
    std::abort();
  if (m.View<ui::UiQuadList>(list)->count > ui::kUiQuadCapacity)
    std::abort();
  ui::FontResetState(ctx, font);
  m.heap().Free(text);
  return 0;
}
