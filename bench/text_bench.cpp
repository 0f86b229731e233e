// A screenful of menu text: 20 lines of 24 glyphs (480 glyph quads) drawn
// with DrawText on the synthetic copy's face, the Font's transform set per
// line, every other line kerned and wrapped in a box. Beside it, the
// yardstick: the same 480 quads written into the quad list from a prepared
// table. Target: at most 4 times the yardstick and under 0.5 ms (release).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/gfx_console.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data_text.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/scene/math.h"
#include "game/guest/ui/font_file.h"
#include "game/guest/ui/font_records.h"
#include "game/guest/ui/strings_file.h"
#include "game/guest/ui/text_draw.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_services.h"
#include "tools/font_file_writer.h"

namespace {

namespace image = zt::guest::image;
namespace ui = zt::guest::ui;
namespace scene = zt::guest::scene;
using zt::bench::GfxConsole;

constexpr uint32_t kLines = 20;
constexpr float kSize = 18.0f;

// The console with the image laid, the Font constructed with the synthetic
// face at face 0, the quad list made and 20 lines of text in the pool.
struct TextConsole : GfxConsole {
  uint32_t font = 0, list = 0, colours = 0, texture = 0;

  TextConsole() {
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
    const uint32_t pool = image::Read(image::kStringPool);
    auto *p = memory.View<ui::StringPoolRecord>(pool);
    for (uint32_t i = 0; i < kLines; ++i) {
      // 24 glyphs with spaces between words; the kerned lines hold kerning
      // pairs.
      const std::string text = i % 2 ? "AVATAR WAVE Toy Yacht VAVAWA" : "Menu lines of the screen, Go!";
      const uint32_t at = Block(uint32_t(2 * (text.size() + 1)));
      for (size_t k = 0; k < text.size(); ++k) memory.Write<uint16_t>(at + uint32_t(2 * k), uint8_t(text[k]));
      p->texts[i] = at;
    }
    p->count = kLines;
  }

  uint32_t Block(uint32_t size) {
    const uint32_t at = memory.heap().Allocate(size);
    memory.Fill(at, 0, size);
    return at;
  }

  // The face's records on the heap and its maps filled, as the loader
  // leaves them.
  void LayFace(uint32_t face, const zt::tools::FontFaceSpec &spec) {
    ui::FontFace *f = memory.View<ui::FontFace>(face);
    f->textureWidth = spec.textureWidth;
    f->textureHeight = spec.textureHeight;
    f->designSize = spec.designSize;
    f->cellPadding = spec.cellPadding;
    f->glyphCount = int32_t(spec.glyphs.size());
    f->kerningCount = int32_t(spec.kerning.size());
    const uint32_t glyphs = Block(uint32_t(spec.glyphs.size() * sizeof(ui::FontGlyph)));
    for (size_t i = 0; i < spec.glyphs.size(); ++i) {
      const auto &s = spec.glyphs[i];
      ui::FontGlyph *g = memory.View<ui::FontGlyph>(glyphs + uint32_t(i * sizeof(ui::FontGlyph)));
      g->code = s.code;
      g->u0 = s.u0, g->v0 = s.v0, g->u1 = s.u1, g->v1 = s.v1;
      g->offsetX = s.offsetX, g->cellWidth = s.cellWidth, g->advance = s.advance;
    }
    f->glyphs = glyphs;
    const uint32_t pairs = Block(uint32_t(spec.kerning.size() * sizeof(ui::FontKerningPair)) + 8);
    for (size_t i = 0; i < spec.kerning.size(); ++i) {
      auto *k = memory.View<ui::FontKerningPair>(pairs + uint32_t(i * sizeof(ui::FontKerningPair)));
      k->first = spec.kerning[i].first;
      k->second = spec.kerning[i].second;
      k->amount = spec.kerning[i].amount;
    }
    f->kerningPairs = pairs;
    ui::InsertFontRecords(ctx, face);
  }

  void Screen() {
    memory.View<ui::UiQuadList>(list)->count = 0;
    const scene::Unit u = scene::ReadUnit(memory);
    ui::Font *f = memory.View<ui::Font>(font);
    for (uint32_t i = 0; i < kLines; ++i) {
      scene::Mat4 m = scene::Identity(u);
      m.m[3][0] = 40.0f;
      m.m[3][1] = 20.0f + 22.0f * float(i);
      scene::Store4x3(f->transform, m);
      // The kerned lines wrap in a box wider than them.
      const float box = i % 2 ? 560.0f : 0.0f;
      ui::DrawText(ctx, font, colours, int32_t(i), 0, 0, 0, 0, 0xFFFFFFFFu, texture, kSize, box,
                   image::Read(memory, image::kFontDefaultLineSpacing));
    }
  }
};

void BM_TextScreen(benchmark::State &state) {
  TextConsole console;
  for (auto _ : state) {
    console.Screen();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(console.memory.View<ui::UiQuadList>(console.list)->count));
}
BENCHMARK(BM_TextScreen)->Unit(benchmark::kMicrosecond);

// The yardstick: the screen's quads copied once, then written into the
// quad list from that table every time.
void BM_TextScreenReference(benchmark::State &state) {
  TextConsole console;
  console.Screen();
  rex::Memory &m = console.memory;
  ui::UiQuadList *l = m.View<ui::UiQuadList>(console.list);
  const uint32_t count = l->count;
  std::vector<ui::UiQuad> table(m.View<ui::UiQuad>(l->quads), m.View<ui::UiQuad>(l->quads) + count);
  for (auto _ : state) {
    l->count = 0;
    for (const ui::UiQuad &q : table) {
      std::memcpy(m.View<ui::UiQuad>(l->quads) + uint32_t(l->count), &q, sizeof(q));
      l->count = l->count + 1;
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(count));
}
BENCHMARK(BM_TextScreenReference)->Unit(benchmark::kMicrosecond);

}  // namespace
