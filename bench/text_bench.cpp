// A screenful of menu text: 20 lines of 24 glyphs (480 glyph quads) drawn
// with DrawText on the synthetic copy's face, the Font's transform set per
// line, every other line kerned and wrapped in a box. Beside it, the
// yardstick: the same 480 quads written into the quad list from a prepared
// table. Target: at most 4 times the yardstick and under 0.5 ms (release).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/font_console.h"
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

constexpr uint32_t kLines = 20;
constexpr float kSize = 18.0f;

// The font console with 20 lines of text in the pool.
struct TextConsole : zt::bench::FontConsole {
  TextConsole() {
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
