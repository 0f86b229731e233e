// Feeds arbitrary bytes as a note chart: the table either loads or holds
// nothing, every cell it reports lies inside it and is a terminated copy,
// every row reads without fault, and freeing gives back every block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/crt/platform_string.h"
#include "fuzz/guest_console.h"
#include "game/guest/core/game.h"
#include "game/guest/gameplay/note_chart.h"
#include "game/guest/gameplay/play_records.h"
#include "runtime/rex/memory/heap.h"

namespace gameplay = zt::guest::gameplay;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zt::fuzzing::GuestConsole console;
  rex::PPCContext& ctx = console.ctx();
  rex::Memory& m = console.memory();
  static const uint32_t path = console.Text("game:\\chart.lvl");
  static const uint32_t table = m.heap().Allocate(sizeof(gameplay::TextTable));
  // A song without a catalogue entry, for the unlock token's question.
  static const bool song = [&] {
    const uint32_t stream = m.heap().Allocate(324);
    m.Fill(stream, 0, 324);
    zt::console::StringInit(ctx, stream + 100);
    m.View<zt::guest::core::Game>(zt::guest::image::Read(zt::guest::image::kGame))->musicStream = stream;
    return true;
  }();
  (void)song;
  m.Fill(table, 0, sizeof(gameplay::TextTable));
  const uint64_t blocks = m.heap().live_blocks();

  console.WriteFile("chart.lvl", std::string_view(reinterpret_cast<const char*>(data), size));
  const bool loaded = gameplay::LoadTextTable(ctx, table, path);
  const auto* t = m.View<gameplay::TextTable>(table);
  if (!loaded && (t->text != 0 || t->cells != 0)) std::abort();
  if (loaded) {
    const int32_t rows = t->rowCount, columns = t->columnCount;
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < columns; ++c) {
        uint32_t cell = gameplay::TextTableCell(ctx, table, r, c);
        if (cell != 0 && m.ReadCString(cell).size() > size) std::abort();
      }
      if (gameplay::TextTableCell(ctx, table, r, columns) != 0) std::abort();
      gameplay::NoteRow note;
      gameplay::ReadNoteRow(ctx, table, r, note);
    }
    gameplay::ReadChartHeader(ctx, table);
  }
  gameplay::FreeTextTable(ctx, table);
  if (m.heap().live_blocks() != blocks) std::abort();
  return 0;
}
