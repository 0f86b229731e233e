// The menu screens' frames, each beside its yardstick.
//
// The song and menu list: one frame of a 500-entry list with 10 visible
// rows drawn by DrawListElement into the quad list with the real DrawText
// on the synthetic copy's face. Its yardstick issues the same rows'
// AddUiQuad and DrawText calls from bar quads, Font transforms, colours and
// handles taken beforehand from one recorded draw. Target: at most 2 times
// the yardstick (the entries outside the window cost only their bar
// placement and fade tests).
//
// The leaderboard: one frame of a leaderboard screen in state 5: 100 sorted
// rows of four columns (rank, name, rating and a duration), 400 texts
// formatted, prepared and drawn by DrawLeaderboardScreen on the synthetic
// copy's face. Beside it, the yardstick: the same 400 FontPrepareText and
// DrawText calls from texts formatted beforehand. Target: at most 1.5
// times the yardstick.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/font_console.h"
#include "console/crt/runtime_library.h"
#include "game/guest/image_data_leaderboard.h"
#include "game/guest/image_data_list_element.h"
#include "game/guest/image_data_text_layout.h"
#include "game/guest/scene/math.h"
#include "game/guest/screens/leaderboard_records.h"
#include "game/guest/screens/leaderboard_screen.h"
#include "game/guest/screens/list_element.h"
#include "game/guest/screens/list_records.h"
#include "game/guest/screens/panel_records.h"
#include "game/guest/screens/sweep_text_element.h"
#include "game/guest/script/stats_rows.h"
#include "game/guest/ui/strings_file.h"
#include "game/guest/ui/text_draw.h"
#include "game/guest/ui/text_ids.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_quads.h"
#include "runtime/rex/ppc/call.h"

namespace {

namespace image = zt::guest::image;
namespace ui = zt::guest::ui;
namespace scene = zt::guest::scene;
namespace script = zt::guest::script;

// --- Song and menu list ---------------------------------------------------------

constexpr int32_t kListEntries = 500;
constexpr int32_t kListRows = 10;
constexpr float kListRowHeight = 40.0f;
constexpr float kListTop = 60.0f;
constexpr float kListBarHeight = 36.0f;
constexpr int32_t kListSelected = 250;
constexpr int32_t kListSelectedRow = 4;

// One DrawText call of the list's draw, as the draw issued it.
struct ListTextCall {
  uint8_t transform[sizeof(ui::Matrix4)];
  uint8_t colours[16];
  int32_t handle, alignment, styleNumber, word;
  uint32_t style, listener;
  float size, width, spacing;
};

std::vector<ListTextCall>* g_list_calls = nullptr;

// Stands at DrawText while the yardstick records the draw's calls.
void RecordListText(rex::PPCContext& c, uint8_t*) {
  const rex::Memory& m = *c.memory;
  const ui::Font* f = m.View<ui::Font>(uint32_t(c.r[3]));
  ListTextCall t{};
  std::memcpy(t.transform, &f->transform, sizeof(t.transform));
  m.ReadBytes(uint32_t(c.r[4]), t.colours, sizeof(t.colours));
  t.handle = int32_t(c.r[5]);
  t.alignment = int32_t(c.r[6]);
  t.styleNumber = int32_t(c.r[7]);
  t.word = int32_t(c.r[10]);
  t.style = m.Read<uint32_t>(uint32_t(c.r[1]) + 0x54);
  t.listener = f->layoutListener;
  t.size = float(c.f[1]);
  t.width = float(c.f[2]);
  t.spacing = float(c.f[3]);
  g_list_calls->push_back(t);
  m.View<ui::Font>(uint32_t(c.r[3]))->layoutListener = 0;
}

// A list made by its creator with its fields laid as the configure leaves
// them: 500 entries titled by pool texts, 10 rows of 40 units from y = 60,
// bars of three quads 440 wide and 36 high from x = 100, the selection on
// the fifth row.
struct ListConsole : zt::bench::FontConsole {
  uint32_t element = 0;

  ListConsole() {
    ui::LayElementClassTables(memory);
    auto* pool = memory.View<ui::StringPoolRecord>(image::Read(image::kStringPool));
    for (int32_t i = 0; i < kListEntries; ++i) {
      const std::string text = "Menu entry " + std::to_string(i + 1);
      const uint32_t at = Block(uint32_t(2 * (text.size() + 1)));
      for (size_t k = 0; k < text.size(); ++k) memory.Write<uint16_t>(at + uint32_t(2 * k), uint8_t(text[k]));
      pool->texts[i + 1] = at;
    }
    pool->count = kListEntries + 1;

    element = rex::Call<uint32_t>(ctx, image::Read(image::kElementCreators) + 4 * uint32_t(ui::kListElementType));
    ui::ListElement* l = memory.View<ui::ListElement>(element);
    l->buffered.entries = Block(uint32_t(sizeof(ui::ListEntry)) * kListEntries);
    l->buffered.entryCount = kListEntries;
    l->slides = Block(uint32_t(sizeof(ui::ListSlideState)) * kListEntries);
    for (int32_t i = 0; i < kListEntries; ++i) {
      auto* e = memory.View<ui::ListEntry>(l->buffered.entries + uint32_t(sizeof(ui::ListEntry)) * uint32_t(i));
      e->textId = i + 1;
      e->number = i;
      e->enabled = 1;
      memory.View<ui::ListSlideState>(l->slides + uint32_t(sizeof(ui::ListSlideState)) * uint32_t(i))->x = 100.0f;
    }
    l->buffered.selectedIndex = kListSelected;
    l->rowOffset = -kListSelectedRow;
    l->buffered.base.position.x = 100.0f;
    l->buffered.base.position.y = kListTop;
    l->buffered.base.size.x = 440.0f;
    l->buffered.base.size.y = kListRowHeight * float(kListRows);
    l->rowHeight = kListRowHeight;
    l->barHeight = kListBarHeight;
    l->playerFilter = -1;
    l->slideMode = 1;
    l->textSize = 20.0f;
    l->textX = 220.0f;
    l->textY = 8.0f;
    const uint8_t blue[4] = {0xFF, 0x00, 0x00, 0xFF}, yellow[4] = {0xFF, 0xFF, 0xFF, 0x00};
    for (int k = 0; k < 4; ++k) {
      std::memcpy(l->buffered.base.colours[k], blue, 4);
      std::memcpy(l->selectedColours[k], yellow, 4);
      std::memset(l->textColours[k], 0xFF, 4);
    }
    // Caps 20 wide at both ends of a 400-unit middle, corners in drawing
    // order, relative to the row's start.
    const float lefts[3] = {0.0f, 20.0f, 420.0f}, rights[3] = {20.0f, 420.0f, 440.0f};
    for (int q = 0; q < 3; ++q) {
      const float xs[4] = {lefts[q], rights[q], rights[q], lefts[q]};
      const float ys[4] = {0.0f, 0.0f, kListBarHeight, kListBarHeight};
      for (int k = 0; k < 4; ++k) {
        l->savedCorners[3 * (4 * q + k) + 0] = xs[k] - 100.0f;
        l->savedCorners[3 * (4 * q + k) + 1] = ys[k];
        l->savedCorners[3 * (4 * q + k) + 2] = 0.0f;
      }
    }
  }

  void NewFrame() {
    memory.View<ui::UiQuadList>(list)->count = 0;
    memory.View<ui::Font>(font)->preparedCount = 0;
  }
};

void BM_ListDraw(benchmark::State& state) {
  ListConsole console;
  for (auto _ : state) {
    console.NewFrame();
    ui::DrawListElement(console.ctx, console.element);
    benchmark::ClobberMemory();
  }
  state.counters["quads"] = double(console.memory.View<ui::UiQuadList>(console.list)->count);
  state.SetItemsProcessed(state.iterations() * kListEntries);
}
BENCHMARK(BM_ListDraw)->Unit(benchmark::kMicrosecond);

// The yardstick: one draw recorded with a recorder at DrawText (so the
// quad list keeps only the bars), then every frame the drawn rows' three
// bar quads appended and their texts drawn with the recorded transforms,
// colours and handles.
void BM_ListDrawReference(benchmark::State& state) {
  ListConsole console;
  rex::Memory& m = console.memory;
  rex::PPCContext& ctx = console.ctx;
  std::vector<ListTextCall> calls;
  g_list_calls = &calls;
  rex::PPCFunc* draw_text = console.functions.Override(image::kDrawTextEntry.address, &RecordListText);
  console.NewFrame();
  ui::DrawListElement(ctx, console.element);
  console.functions.Override(image::kDrawTextEntry.address, draw_text);
  g_list_calls = nullptr;

  const ui::UiQuadList* l = m.View<ui::UiQuadList>(console.list);
  const uint32_t bar_quads = l->count;
  if (bar_quads != 3 * calls.size()) {
    state.SkipWithError("the recorded draw is not three bar quads and one text per row");
    return;
  }
  const uint32_t bars = console.Block(bar_quads * uint32_t(sizeof(ui::UiQuad)));
  std::vector<uint8_t> copied(bar_quads * sizeof(ui::UiQuad));
  m.ReadBytes(l->quads, copied.data(), uint32_t(copied.size()));
  m.WriteBytes(bars, copied.data(), uint32_t(copied.size()));
  const uint32_t colours = console.Block(16);
  ui::Font* f = m.View<ui::Font>(console.font);
  for (auto _ : state) {
    console.NewFrame();
    for (size_t row = 0; row < calls.size(); ++row) {
      const ListTextCall& t = calls[row];
      for (uint32_t q = 0; q < 3; ++q) {
        ui::AddUiQuad(ctx, console.list, bars + (3 * uint32_t(row) + q) * uint32_t(sizeof(ui::UiQuad)));
      }
      std::memcpy(&f->transform, t.transform, sizeof(t.transform));
      m.WriteBytes(colours, t.colours, sizeof(t.colours));
      f->layoutListener = t.listener;
      ui::DrawText(ctx, console.font, colours, t.handle, t.alignment, t.styleNumber, 0u, 0u, uint32_t(t.word), t.style,
                   t.size, t.width, t.spacing);
    }
    benchmark::ClobberMemory();
  }
  state.counters["rows"] = double(calls.size());
  state.counters["quads"] = double(l->count);
  state.SetItemsProcessed(state.iterations() * kListEntries);
}
BENCHMARK(BM_ListDrawReference)->Unit(benchmark::kMicrosecond);

// --- Leaderboard ---------------------------------------------------------------

constexpr uint32_t kRows = 100;
constexpr int32_t kKinds[] = {ui::kBoardKindRank, ui::kBoardKindName, ui::kBoardKindRating, 5};
constexpr float kColumnX[] = {20.0f, 80.0f, 300.0f, 420.0f};
constexpr float kSize = 12.0f;

struct BoardConsole : zt::bench::FontConsole {
  uint32_t screen = 0;

  BoardConsole() {
    ui::LayElementClassTables(memory);
    screen = Block(sizeof(ui::LeaderboardScreen));
    ui::LeaderboardScreenConstruct(ctx, screen);
    ui::LeaderboardScreen* s = memory.View<ui::LeaderboardScreen>(screen);
    s->base.size = {0.0f, kSize, 0.0f};
    memory.Fill(screen + uint32_t(offsetof(ui::UiElement, colours)), 0xFF, 16);
    s->rowsToShow = kRows;
    s->lineSpacing = 4.0f;
    const uint32_t columns = zt::console::OperatorNewArray(ctx, 4 * sizeof(ui::LeaderboardColumn));
    for (uint32_t c = 0; c < 4; ++c) {
      auto* col = memory.View<ui::LeaderboardColumn>(columns + c * sizeof(ui::LeaderboardColumn));
      col->columnKind = kKinds[c];
      col->columnX = kColumnX[c];
      col->rangeLow = image::Read(memory, image::kBoardUnsetValue);
      col->rangeHigh = col->rangeLow;
      col->alignment = 0;
    }
    s->columns = columns;
    s->columnCount = 4;
    const uint32_t rows = zt::console::NewCountedArray(ctx, kRows, sizeof(script::StatsRow));
    for (uint32_t i = 0; i < kRows; ++i) {
      const uint32_t row = rows + i * sizeof(script::StatsRow);
      script::StatsRowConstruct(ctx, row);
      auto* r = memory.View<script::StatsRow>(row);
      r->xuid = 1000 + i;
      r->rank = 1 + i;
      r->rating = 1000000 - 997 * int64_t(i);
      std::snprintf(r->name, sizeof(r->name), "Player %u", i);
      r->columnCount = 1;
      r->columns[0].id = 6;
      r->columns[0].type = 2;
      const double seconds = 60.0 + 7.5 * i;
      uint64_t bits;
      std::memcpy(&bits, &seconds, 8);
      for (int b = 0; b < 8; ++b) r->columns[0].value[b] = uint8_t(bits >> (56 - 8 * b));
    }
    s = memory.View<ui::LeaderboardScreen>(screen);
    s->rows = rows;
    const uint32_t index = screen + uint32_t(offsetof(ui::LeaderboardScreen, sortedRows));
    zt::guest::render::SortKeyArrayReserve(ctx, index, kRows, 0);
    const uint32_t record = Block(8);
    for (uint32_t i = 0; i < kRows; ++i) {
      *memory.View<zt::guest::render::SortKeyRecord>(record) = {rows + i * uint32_t(sizeof(script::StatsRow)), 1 + i};
      zt::guest::render::SortKeyArrayPush(ctx, index, record);
    }
    memory.View<ui::LeaderboardScreen>(screen)->state = ui::kBoardRowsReady;
  }

  // What the interface frame empties each frame.
  void NewFrame() {
    memory.View<ui::UiQuadList>(list)->count = 0;
    memory.View<ui::Font>(font)->preparedCount = 0;
  }
};

void BM_LeaderboardDraw(benchmark::State& state) {
  BoardConsole console;
  for (auto _ : state) {
    console.NewFrame();
    ui::DrawLeaderboardScreen(console.ctx, console.screen);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kRows * 4));
}
BENCHMARK(BM_LeaderboardDraw)->Unit(benchmark::kMicrosecond);

// The yardstick: the 400 texts formatted once into console memory, then
// prepared and drawn at the same places every frame.
void BM_LeaderboardDrawReference(benchmark::State& state) {
  BoardConsole console;
  rex::Memory& m = console.memory;
  rex::PPCContext& ctx = console.ctx;
  const uint32_t format = console.Block(16);
  ui::CopyImageWideText(m, image::kBoardPlainFormat, format, 8);
  std::vector<uint32_t> texts;
  const uint32_t buffer = console.Block(32);
  for (uint32_t i = 0; i < kRows; ++i) {
    const auto* r = m.View<script::StatsRow>(m.View<ui::LeaderboardScreen>(console.screen)->rows +
                                             i * uint32_t(sizeof(script::StatsRow)));
    std::vector<std::string> cells;
    ui::FormatNumberGrouped(ctx, buffer, uint32_t(r->rank), 32);
    cells.push_back(m.ReadCString(buffer));
    cells.push_back(r->name);
    ui::FormatNumberGrouped(ctx, buffer, uint64_t(int64_t(r->rating)), 32);
    cells.push_back(m.ReadCString(buffer));
    ui::FormatDurationText(ctx, buffer, 0, 32, 60.0 + 7.5 * i);
    cells.push_back(m.ReadCString(buffer));
    for (const std::string& c : cells) {
      const uint32_t at = console.Block(32);
      m.WriteBytes(at, c.data(), uint32_t(c.size()));
      texts.push_back(at);
    }
  }
  const scene::Unit u = scene::ReadUnit(m);
  const float line_spacing = image::Read(m, image::kBoardUnsetValue);
  const uint32_t style = console.screen + uint32_t(offsetof(ui::UiElement, textureFlags));
  for (auto _ : state) {
    console.NewFrame();
    ui::Font* f = m.View<ui::Font>(console.font);
    for (uint32_t i = 0; i < kRows; ++i) {
      for (uint32_t c = 0; c < 4; ++c) {
        if (c != 1) f->digitMode = 1;
        const int32_t handle = ui::FontPrepareText(ctx, console.font, format, texts[4 * i + c]);
        scene::Mat4 t = scene::Identity(u);
        t.m[3][0] = kColumnX[c];
        t.m[3][1] = 4.0f * float(i);
        scene::Store4x3(f->transform, t);
        ui::DrawText(ctx, console.font, console.colours, handle, 0, 0, 0u, style, 0xFFFFFFFFu, style, kSize, 0.0f,
                     line_spacing);
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kRows * 4));
}
BENCHMARK(BM_LeaderboardDrawReference)->Unit(benchmark::kMicrosecond);

}  // namespace
