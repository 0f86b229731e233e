// One frame of a leaderboard screen in state 5: 100 sorted rows of four
// columns (rank, name, rating and a duration), 400 texts formatted,
// prepared and drawn by DrawLeaderboardScreen on the synthetic copy's
// face. Beside it, the yardstick: the same 400 FontPrepareText and
// DrawText calls from texts formatted beforehand. Target: at most 1.5
// times the yardstick.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/font_console.h"
#include "console/crt/runtime_library.h"
#include "game/guest/image_data_leaderboard.h"
#include "game/guest/scene/math.h"
#include "game/guest/screens/leaderboard_records.h"
#include "game/guest/screens/leaderboard_screen.h"
#include "game/guest/screens/panel_records.h"
#include "game/guest/screens/sweep_text_element.h"
#include "game/guest/script/stats_rows.h"
#include "game/guest/ui/text_draw.h"
#include "game/guest/ui/text_ids.h"
#include "game/guest/ui/ui_elements.h"

namespace {

namespace image = zt::guest::image;
namespace ui = zt::guest::ui;
namespace scene = zt::guest::scene;
namespace script = zt::guest::script;

constexpr uint32_t kRows = 100;
// Column c takes its kind from this array and its x from kColumnX, so both must keep four entries
// in the same order. The yardstick pushes its cells in that order too.
constexpr int32_t kKinds[] = {ui::kBoardKindRank, ui::kBoardKindName, ui::kBoardKindRating, 5};
constexpr float kColumnX[] = {20.0f, 80.0f, 300.0f, 420.0f};
constexpr float kSize = 12.0f;

// Builds a whole screen in console memory that both benchmarks start from: the first draws it,
// while the yardstick borrows only its rows, font, colours and style address.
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
    // The yardstick repeats this spacing as its row step of 4.0f, so a change here must be made
    // there as well.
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
      // Ratings fall as ranks rise, from 1000000 in row 0 to 901297 in row 99, so the rows are
      // laid down already in rank order.
      r->rating = 1000000 - 997 * int64_t(i);
      std::snprintf(r->name, sizeof(r->name), "Player %u", i);
      r->columnCount = 1;
      r->columns[0].id = 6;
      r->columns[0].type = 2;
      const double seconds = 60.0 + 7.5 * i;
      uint64_t bits;
      std::memcpy(&bits, &seconds, 8);
      // The duration is stored as the eight bytes of a double, most significant first, whatever
      // the host's byte order. For row 0, 60.0 is 0x404E000000000000, so value[0] is 0x40 and
      // value[1] is 0x4E.
      for (int b = 0; b < 8; ++b) r->columns[0].value[b] = uint8_t(bits >> (56 - 8 * b));
    }
    s = memory.View<ui::LeaderboardScreen>(screen);
    s->rows = rows;
    const uint32_t index = screen + uint32_t(offsetof(ui::LeaderboardScreen, sortedRows));
    zt::guest::render::SortKeyArrayReserve(ctx, index, kRows, 0);
    // One 8-byte scratch record is refilled before each push with a row's address and the number 1
    // + i, which equals that row's rank.
    const uint32_t record = Block(8);
    for (uint32_t i = 0; i < kRows; ++i) {
      *memory.View<zt::guest::render::SortKeyRecord>(record) = {rows + i * uint32_t(sizeof(script::StatsRow)), 1 + i};
      zt::guest::render::SortKeyArrayPush(ctx, index, record);
    }
    // Set last, when the columns, rows and sorted index that this state stands for are all in
    // place.
    memory.View<ui::LeaderboardScreen>(screen)->state = ui::kBoardRowsReady;
  }

  // What the interface frame empties each frame.
  void NewFrame() {
    // Only the counts return to zero and the storage stays, so each iteration begins with empty
    // lists instead of adding to the last frame's.
    memory.View<ui::UiQuadList>(list)->count = 0;
    memory.View<ui::Font>(font)->preparedCount = 0;
  }
};

// The console is built outside the timed loop. NewFrame is timed, but the yardstick pays for it as
// well.
void BM_LeaderboardDraw(benchmark::State& state) {
  BoardConsole console;
  for (auto _ : state) {
    console.NewFrame();
    ui::DrawLeaderboardScreen(console.ctx, console.screen);
    benchmark::ClobberMemory();
  }
  // One item is one text, 400 per iteration, so both benchmarks report comparable rates.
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
  // Shared by the formatting calls, each of which overwrites it, so every result is copied into
  // cells before the next call.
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
    // Uses the same formula as the constructor, so the seconds need not be decoded from the row's
    // bytes.
    ui::FormatDurationText(ctx, buffer, 0, 32, 60.0 + 7.5 * i);
    cells.push_back(m.ReadCString(buffer));
    for (const std::string& c : cells) {
      // Each text keeps a block of its own because the timed loop uses all 400 addresses every
      // frame. Cell c of row i lands at texts[4 * i + c], so row 2's rating is texts[10].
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
        // Set before preparing the rank, rating and duration; the name column, c = 1, is left out.
        if (c != 1) f->digitMode = 1;
        const int32_t handle = ui::FontPrepareText(ctx, console.font, format, texts[4 * i + c]);
        scene::Mat4 t = scene::Identity(u);
        // The place goes into the translation row of the matrix: row 10's rating sits at x 300, y
        // 40. It must be stored in the font before DrawText, which is given no position of its
        // own.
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
