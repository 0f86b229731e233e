/*
 * Splits a tab-separated text in guest memory into a row-by-column array of separately allocated
 * strings and turns its rows into numbers. LoadTextTable measures the text in one pass and copies
 * out the cells in a second; the readers then reach those cells through TextTableCell, where
 * address 0 means there is no cell. ReadChartHeader has to run before ReadNoteRow for a chart's
 * own timing to apply, because BeatToSeconds works from the tempo and offset that the header rows
 * put into guest globals.
 */
#include "game/guest/gameplay/note_chart.h"

#include <cmath>
#include <cstring>
#include <string>

#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/scores.h"
#include "game/guest/ui/data_file.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::gameplay {
namespace {

// Most cells a table may hold: the cell array's bytes must fit 32 bits.
constexpr uint64_t kMaxCells = 0x3FFFFFFF;

// Gives a host pointer to the guest record, so field writes through it land in guest memory.
TextTable* View(rex::PPCContext& ctx, uint32_t table) { return ctx.memory->View<TextTable>(table); }

}  // namespace

// The number of cells to free comes from rowCount and columnCount, so both must still describe the
// array when this runs. Each pointer is zeroed once its block is freed, which makes a second call
// do nothing.
void FreeTextTable(rex::PPCContext& ctx, uint32_t table) {
  TextTable* t = View(ctx, table);
  if (t->text != 0) {
    console::OperatorDeleteArray(ctx, t->text);
    t->text = 0;
  }
  if (t->cells != 0) {
    // Widened before multiplying, so the product of two 32-bit counts cannot overflow; a product
    // of 0 or less frees no cells, only the array.
    int64_t n = int64_t(int32_t(t->rowCount)) * int32_t(t->columnCount);
    uint32_t cells = t->cells;
    for (int64_t i = 0; i < n; ++i) {
      console::OperatorDeleteArray(ctx, ctx.memory->Read<uint32_t>(cells + uint32_t(4 * i)));
    }
    console::OperatorDeleteArray(ctx, cells);
    View(ctx, table)->cells = 0;
  }
}

// Every way out destroys the file object, and a failure after the text is allocated also goes
// through FreeTextTable, so a false result leaves neither text nor cells behind.
bool LoadTextTable(rex::PPCContext& ctx, uint32_t table, uint32_t path) {
  rex::Memory& m = *ctx.memory;
  FreeTextTable(ctx, table);
  rex::StackRecord<ui::DataFile> file(ctx);
  ui::DataFileInit(ctx, file.address(), true);
  if (!ui::FileOpenForRead(ctx, file.address(), path)) {
    ui::FileObjectDestroy(ctx, file.address());
    return false;
  }
  const uint32_t size = file->size;
  // A file whose bytes and terminator the heap cannot hold is refused.
  uint32_t text = size == UINT32_MAX ? 0 : m.heap().Allocate(size + 1);
  // Here 0 covers two refusals: a size of UINT32_MAX, for which size + 1 would wrap to 0, and an
  // allocation that failed.
  if (text == 0) {
    REX_CORE_WARN("[play] the chart {} ({} bytes) is larger than the console heap can hold", m.ReadCString(path), size);
    ui::FileObjectDestroy(ctx, file.address());
    return false;
  }
  // The table takes the text before the read, so that FreeTextTable finds and frees it if the read
  // fails.
  View(ctx, table)->text = text;
  if (!ui::FileRead(ctx, file.address(), text, size)) {
    ui::FileClose(ctx, file.address());
    ui::FileObjectDestroy(ctx, file.address());
    FreeTextTable(ctx, table);
    return false;
  }
  ui::FileClose(ctx, file.address());
  m.Write<uint8_t>(text + size, 0);

  // Sizing: one row per LF, columns from the TABs of each LF-ended line.
  const uint8_t* bytes = m.View<uint8_t>(text);
  // The count starts from what the table already has, and FreeTextTable leaves that in place: a
  // table that was 8 columns wide stays 8 wide after loading a file of 6.
  int32_t columns = View(ctx, table)->columnCount;
  int32_t tabs = 0;
  int32_t rows = 0;
  // For the lines "a TAB b CR LF" and "c CR LF" this gives 2 rows and 2 columns. A last line
  // without an LF adds no row and its TABs do not widen the table.
  for (uint32_t i = 0; i < size; ++i) {
    if (bytes[i] == '\t') {
      ++tabs;
    } else if (bytes[i] == '\n') {
      if (tabs + 1 > columns) columns = tabs + 1;
      tabs = 0;
      ++rows;
    }
  }
  View(ctx, table)->columnCount = columns;
  View(ctx, table)->rowCount = rows;

  // The cell count in 64 bits: a table too large for the cell array, or an
  // array the heap cannot give, is a failed load, not a wrapped size.
  const uint64_t cell_count = uint64_t(int64_t(rows) * columns > 0 ? int64_t(rows) * columns : 0);
  uint32_t cells = 0;
  // 0x3FFFFFFF cells take 0xFFFFFFFC bytes, and one cell more would wrap the size to 0. A table
  // without cells still gets 4 bytes, so that a zero address means only a failed allocation.
  if (cell_count > kMaxCells || (cells = m.heap().Allocate(cell_count == 0 ? 4 : uint32_t(cell_count * 4))) == 0) {
    REX_CORE_WARN("[play] the chart {} was read, but its table of {} rows by {} columns is too large to hold",
                  m.ReadCString(path), rows, columns);
    ui::FileObjectDestroy(ctx, file.address());
    FreeTextTable(ctx, table);
    return false;
  }
  // The zeros matter: a row with too few fields keeps 0 in its remaining entries, which
  // TextTableCell hands out as absent, and the filling loop reads each entry before it overwrites
  // it.
  m.Fill(cells, 0, uint32_t(cell_count * 4));
  View(ctx, table)->cells = cells;

  // Filling: a field ends at TAB or CR; a row ends at CR; one LF after a
  // terminator is skipped. Text after the last terminator is not stored.
  int32_t r = 0, c = 0;
  uint32_t p = 0;
  // Traced on "a TAB b CR LF": p = 0 gives "a", the TAB moves p to 2 and c to 1; p = 2 gives "b",
  // the CR moves p to 4 and starts row 1; the LF is skipped and p = 5 ends the loop.
  while (p < size) {
    uint32_t length = 0;
    while (p + length < size && bytes[p + length] != '\t' && bytes[p + length] != '\r') ++length;
    if (p + length >= size) break;  // a field without its terminator
    // Row-major order, the same as in TextTableCell: with 3 columns, row 2 column 1 is entry 7.
    const uint64_t index = uint64_t(r) * uint64_t(columns) + uint64_t(c);
    // Rows were counted by LF but end here at CR, so a text with more CRs than LFs can run past
    // the array; storing stops there.
    if (index >= cell_count) break;
    uint32_t cell = console::OperatorNewArray(ctx, length + 1);
    bytes = m.View<uint8_t>(text);
    m.WriteBytes(cell, bytes + p, length);
    m.Write<uint8_t>(cell + length, 0);
    // A row running on past the last column (a bare LF inside it) lands
    // on the next row's entries; the later field takes the entry and the
    // earlier copy is freed rather than lost.
    const uint32_t entry = cells + uint32_t(index * 4);
    console::OperatorDeleteArray(ctx, m.Read<uint32_t>(entry));
    m.Write<uint32_t>(entry, cell);
    // Read before p moves on, since it decides between the next column and the next row.
    const uint8_t terminator = bytes[p + length];
    p += length + 1;
    if (terminator == '\t') {
      ++c;
    } else {
      ++r;
      c = 0;
    }
    if (p < size && bytes[p] == '\n') ++p;
  }
  if (file->open != 0) ui::FileClose(ctx, file.address());
  ui::FileObjectDestroy(ctx, file.address());
  return true;
}

// Callers test one value for every kind of absence: a row or column out of range, a table without
// cells, or an entry that the filling never reached. With 5 columns, row 2 column 3 is entry 13,
// at byte 52 of the array.
uint32_t TextTableCell(rex::PPCContext& ctx, uint32_t table, int32_t row, int32_t column) {
  const TextTable* t = View(ctx, table);
  if (row < 0 || column < 0 || column >= int32_t(t->columnCount) || row >= int32_t(t->rowCount) ||
      t->cells == 0) {
    return 0;
  }
  uint64_t index = uint64_t(row) * uint32_t(int32_t(t->columnCount)) + uint32_t(column);
  return ctx.memory->Read<uint32_t>(t->cells + uint32_t(index * 4));
}

namespace {

std::string CellText(rex::PPCContext& ctx, uint32_t cell) { return ctx.memory->ReadCString(cell); }

// The first n characters of the cell equal the first n of the key (a
// compare that stops early only at a NUL).
bool KeyMatches(const std::string& cell, const std::string& key, size_t n) {
  return std::strncmp(cell.c_str(), key.c_str(), n) == 0;
}

// Takes the key from column 0 and the number from column 1. When either cell is absent or the key
// differs, the global keeps the value it had.
void ReadHeaderValue(rex::PPCContext& ctx, uint32_t table, int32_t row, const image::String& key, size_t n,
                     uint32_t global) {
  uint32_t key_cell = TextTableCell(ctx, table, row, 0);
  uint32_t value_cell = TextTableCell(ctx, table, row, 1);
  if (key_cell == 0 || value_cell == 0) return;
  if (!KeyMatches(CellText(ctx, key_cell), image::Read(*ctx.memory, key), n)) return;
  ctx.memory->Write<float>(global, float(console::CrtAtof(ctx, value_cell)));
}

}  // namespace

// Each key is looked for in its own fixed row, so header rows in another order set nothing. The
// numbers 7, 10, 10 and 11 are how many leading characters must match; what follows them in the
// key cell is ignored.
void ReadChartHeader(rex::PPCContext& ctx, uint32_t table) {
  ReadHeaderValue(ctx, table, 1, image::kKeyTempo, 7, image::kChartTempo.address);
  ReadHeaderValue(ctx, table, 2, image::kKeySongLength, 10, image::Read(image::kSongHeaderValueB));
  ReadHeaderValue(ctx, table, 3, image::kKeyTimeOffset, 10, image::kChartTimeOffset.address);
  ReadHeaderValue(ctx, table, 4, image::kKeyFlightTime, 11, image::kFlightTime.address);
}

// Divides by the tempo, scales to seconds and adds the offset: at tempo 120, with a factor of 60
// and an offset of 0.5, beat 8 gives 8 / 120 * 60 + 0.5 = 4.5.
float BeatToSeconds(rex::PPCContext& ctx, float beat) {
  const rex::Memory& m = *ctx.memory;
  float q = beat / image::Read(m, image::kChartTempo);
  // The fused form rounds once; a separate multiply and add would round twice and could differ in
  // the last bit.
  return std::fma(q, image::Read(m, image::kMinutesToSeconds), image::Read(m, image::kChartTimeOffset));
}

namespace {

struct KindToken {
  const image::String* token;
  int32_t kind;
};
// The order counts: ReadNoteRow takes the first entry whose token occurs anywhere in the cell.
// Where one token's text is part of another's, the longer one has to stand first.
constexpr KindToken kKindTokens[] = {
    {&image::kTokenKind11, 11}, {&image::kTokenKind12, 12}, {&image::kTokenKind13, 13},
    {&image::kTokenKind14, 14}, {&image::kTokenKind15, 15}, {&image::kTokenKind16, 16},
    {&image::kTokenKind17, 17}, {&image::kTokenKind2, 2},   {&image::kTokenKind9, 9},
    {&image::kTokenKind3a, 3},  {&image::kTokenKind3b, 3},  {&image::kTokenKind4, 4},
    {&image::kTokenKind5, 5},   {&image::kTokenKind7, 7},   {&image::kTokenKind6, 6},
    {&image::kTokenKind8, 8},   {&image::kTokenKind10, 10}, {&image::kTokenKind18, 18},
};
// ExactToken searches only a leading part of this table: the first 4 entries for the button
// column, all 7 for the burst column. An entry meant for bursts alone must therefore stay behind
// the fourth.
constexpr KindToken kButtonTokens[] = {
    {&image::kTokenButton0, 0}, {&image::kTokenButton2, 2}, {&image::kTokenButton4, 4}, {&image::kTokenButton6, 6},
    {&image::kTokenBurst8, 8},  {&image::kTokenBurst9, 9},  {&image::kTokenBurst10, 10},
};

bool Contains(const std::string& cell, const image::String& token, const rex::Memory& m) {
  return cell.find(image::Read(m, token)) != std::string::npos;
}

// The value of the first of the first `count` button tokens equal to the
// cell, or `none`.
int32_t ExactToken(const std::string& cell, size_t count, int32_t none, const rex::Memory& m) {
  for (size_t i = 0; i < count; ++i) {
    if (cell == image::Read(m, *kButtonTokens[i].token)) return kButtonTokens[i].kind;
  }
  return none;
}

}  // namespace

// The note is reset to its defaults first, so nothing carries over from an earlier row and every
// column that is absent leaves its default. Only the hit beat in column 1 is required; on false
// the note holds just the defaults.
bool ReadNoteRow(rex::PPCContext& ctx, uint32_t table, int32_t row, NoteRow& note) {
  const rex::Memory& m = *ctx.memory;
  note = NoteRow{};
  const int32_t columns = View(ctx, table)->columnCount;
  uint32_t hit = TextTableCell(ctx, table, row, 1);
  if (hit == 0 || m.Read<uint8_t>(hit) == 0) return false;
  note.hitTime = BeatToSeconds(ctx, float(console::CrtAtof(ctx, hit)));
  uint32_t launch = TextTableCell(ctx, table, row, 0);
  note.launchTime = launch != 0 && m.Read<uint8_t>(launch) != 0
                        ? BeatToSeconds(ctx, float(console::CrtAtof(ctx, launch)))
                        : image::Read(m, image::kPlayFarTime);
  uint32_t lane = TextTableCell(ctx, table, row, 2);
  if (lane != 0 && m.Read<uint8_t>(lane) != 0) note.lane = console::CrtAtoi(ctx, lane);

  uint32_t tokens = columns >= 4 ? TextTableCell(ctx, table, row, 3) : 0;
  if (tokens != 0 && m.Read<uint8_t>(tokens) != 0) {
    const std::string cell = CellText(ctx, tokens);
    // This assigns while the tests below add bits, so it has to come first. A cell that matches
    // here and also holds the sound token ends with 2 | 4 = 6.
    if (KeyMatches(cell, image::Read(m, image::kTokenSpecial), 4)) note.flags = 2;
    // The unlock query stands last in the chain, so it is made only when the token is present and
    // singlePlayerVariant is 0; the bit is set when the answer is 0.
    if (Contains(cell, image::kTokenUnlock, m) && SetupView(m)->singlePlayerVariant == 0 &&
        CallEntry<&IsFireworkUnlocked>(ctx, image::kIsFireworkUnlocked, image::Read(image::kGame)) == 0) {
      note.flags |= 1;
    }
    if (Contains(cell, image::kTokenSound, m)) note.flags |= 4;
    if (Contains(cell, image::kTokenLevel, m)) note.flags |= 8;
    for (const KindToken& k : kKindTokens) {
      if (Contains(cell, *k.token, m)) {
        note.effectKind = k.kind;
        break;
      }
    }
  }
  uint32_t button = columns >= 5 ? TextTableCell(ctx, table, row, 4) : 0;
  if (button != 0) note.buttonValue = ExactToken(CellText(ctx, button), 4, -1, m);
  // The button's value is the fallback for the burst: with button value 4 and a burst cell that
  // matches no token, burstValue is 4 as well.
  note.burstValue = note.buttonValue;
  uint32_t burst = columns >= 6 ? TextTableCell(ctx, table, row, 5) : 0;
  if (burst != 0) note.burstValue = ExactToken(CellText(ctx, burst), 7, note.burstValue, m);

  // An absent cell leaves kAbsent while a cell with no characters gives kEmpty, so the two can be
  // told apart later. Any first character other than 'N' is read as an index.
  uint32_t point = columns >= 7 ? TextTableCell(ctx, table, row, 6) : 0;
  if (point != 0) {
    uint8_t first = m.Read<uint8_t>(point);
    if (first == 0) {
      note.launchForm = LaunchForm::kEmpty;
    } else if (first == 'N') {
      note.launchForm = LaunchForm::kNearest;
    } else {
      note.launchForm = LaunchForm::kIndex;
      note.launchIndex = console::CrtAtoi(ctx, point);
    }
  }
  uint32_t zoom = columns >= 8 ? TextTableCell(ctx, table, row, 7) : 0;
  if (zoom != 0 && m.Read<uint8_t>(zoom) != 0) {
    // Three outcomes stay apart: -1 for no value, -2 for a cell starting with 'T', and otherwise
    // ten times the number, so "12" gives 120. The product is taken unsigned because signed
    // overflow would be undefined.
    note.zoomValue = m.Read<uint8_t>(zoom) == 'T' ? -2 : int32_t(uint32_t(console::CrtAtoi(ctx, zoom)) * 10u);
  }
  return true;
}

}  // namespace zt::guest::gameplay
