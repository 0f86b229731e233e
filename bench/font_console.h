/*
 * Builds, in one constructor, the guest memory that text drawing works on, with a generated face
 * in place of a loaded font file. The order matters: the image region is committed and its
 * defaults laid, the guest functions are registered, the Font and quad list are initialised, and
 * only then is the face written into the Font. The records a face points to come from the guest
 * heap and are not freed here, so they last as long as the console's memory.
 */
#pragma once
// A console for the text benchmarks: the image laid, the Font constructed
// with the synthetic face at face 0 and the quad list made.
#include <cstdint>
#include <string>

#include "bench/gfx_console.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data_text.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/ui/font_file.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_services.h"
#include "tools/font_file_writer.h"

namespace zt::bench {

struct FontConsole : GfxConsole {
  // Guest addresses, not host pointers; font and list are fixed places in the image, colours and
  // texture are 16-byte heap blocks.
  uint32_t font = 0, list = 0, colours = 0, texture = 0;

  FontConsole() {
    namespace image = zt::guest::image;
    namespace ui = zt::guest::ui;
    memory.Commit(0x82000000, 0x320000);
    image::CommitChosenRegion(memory);
    image::LayDefaults(memory);
    zt::guest::core::PrepareCoreMemory(memory);
    zt::guest::core::RegisterGuestFunctions(functions);
    font = image::Read(image::kFont);
    list = image::Read(image::kUiQuadListGlobal);
    ui::TextObjectsStaticInit(ctx, font);
    ui::UiQuadListInit(ctx, list);
    std::string error;
    const auto raster = zt::tools::SyntheticFont(&error);
    if (raster) LayFace(ui::FontFaceAddress(font, 0), raster->faces.at(0));
    colours = Block(16);
    memory.Fill(colours, 0xFF, 16);
    texture = Block(16);
  }

  uint32_t Block(uint32_t size) {
    const uint32_t at = memory.heap().Allocate(size);
    memory.Fill(at, 0, size);
    return at;
  }

  // The face's records on the heap and its maps filled, as the loader
  // leaves them.
  void LayFace(uint32_t face, const zt::tools::FontFaceSpec &spec) {
    // This view is used again after the Block calls below, so it relies on allocation leaving the
    // mapping where it is.
    zt::guest::ui::FontFace *f = memory.View<zt::guest::ui::FontFace>(face);
    f->textureWidth = spec.textureWidth;
    f->textureHeight = spec.textureHeight;
    f->designSize = spec.designSize;
    f->cellPadding = spec.cellPadding;
    f->glyphCount = int32_t(spec.glyphs.size());
    f->kerningCount = int32_t(spec.kerning.size());
    const uint32_t glyphs = Block(uint32_t(spec.glyphs.size() * sizeof(zt::guest::ui::FontGlyph)));
    for (size_t i = 0; i < spec.glyphs.size(); ++i) {
      const auto &s = spec.glyphs[i];
      zt::guest::ui::FontGlyph *g =
          memory.View<zt::guest::ui::FontGlyph>(glyphs + uint32_t(i * sizeof(zt::guest::ui::FontGlyph)));
      g->code = s.code;
      g->u0 = s.u0, g->v0 = s.v0, g->u1 = s.u1, g->v1 = s.v1;
      g->offsetX = s.offsetX, g->cellWidth = s.cellWidth, g->advance = s.advance;
    }
    f->glyphs = glyphs;
    // The 8 spare bytes keep the request above zero: a face without kerning pairs still gets a
    // block of 8 bytes, with kerningCount 0.
    const uint32_t pairs = Block(uint32_t(spec.kerning.size() * sizeof(zt::guest::ui::FontKerningPair)) + 8);
    for (size_t i = 0; i < spec.kerning.size(); ++i) {
      auto *k =
          memory.View<zt::guest::ui::FontKerningPair>(pairs + uint32_t(i * sizeof(zt::guest::ui::FontKerningPair)));
      k->first = spec.kerning[i].first;
      k->second = spec.kerning[i].second;
      k->amount = spec.kerning[i].amount;
    }
    f->kerningPairs = pairs;
    // This comes last because it is handed only the face's address: the counts, both record arrays
    // and their addresses must already be in place.
    zt::guest::ui::InsertFontRecords(ctx, face);
  }
};

}  // namespace zt::bench
