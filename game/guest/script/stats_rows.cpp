/*
 * Turns a statistics page, as the platform laid it out in a buffer, into the game's fixed-size row
 * records, and appends view specs to the array a request is made from. CopyPageRows finds one view
 * in the page, checks every record it will follow against the buffer, then builds each row in a
 * guest stack record and hands it to CopyStatsRow. Addresses inside the page are absolute guest
 * addresses, so each is checked before it is read through.
 */
#include "game/guest/script/stats_rows.h"

#include <algorithm>
#include <cstring>

#include "console/exports.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::script {
namespace {

// [address, address + bytes) lies within [buffer, buffer + size).
bool Inside(uint32_t buffer, uint32_t size, uint32_t address, uint64_t bytes) {
  // The sums are 64-bit so they cannot wrap: buffer 0xFFFFFFF0 with size 0x20 ends at 0x100000010,
  // not at 0x10.
  const uint64_t start = address, begin = buffer, end = uint64_t(buffer) + size;
  return start >= begin && start + bytes <= end;
}

// The game's column type of a page value type, and its value width; false
// for a type the game does not keep.
bool ColumnType(uint8_t page_type, uint32_t* type, uint32_t* width) {
  // Page types 4 and 6 (text and binary) have no case and fall to false, so CopyPageRows drops
  // such columns. Type 5, for example, becomes game type 3 with 4 bytes.
  switch (page_type) {
    case 1: *type = 0; *width = 4; return true;
    case 2: *type = 1; *width = 8; return true;
    case 3: *type = 2; *width = 8; return true;
    case 5: *type = 3; *width = 4; return true;
    case 7: *type = 4; *width = 8; return true;
    default: return false;
  }
}

}  // namespace

void StatsColumnConstruct(rex::PPCContext& ctx, uint32_t column) {
  StatsColumn* c = ctx.memory->View<StatsColumn>(column);
  c->id = 0;
  c->type = kStatsColumnNone;
}

void StatsRowConstruct(rex::PPCContext& ctx, uint32_t row) {
  ctx.memory->Fill(row, 0, sizeof(StatsRow));
  // The zero fill alone would leave every column at type 0, which is a valid int32 column, so each
  // one is set to the none type.
  for (uint32_t i = 0; i < kMaxColumns; ++i) {
    StatsColumnConstruct(ctx, row + uint32_t(offsetof(StatsRow, columns) + i * sizeof(StatsColumn)));
  }
}

void CopyStatsRow(rex::PPCContext& ctx, uint32_t destination, uint32_t source) {
  const StatsRow* s = ctx.memory->View<StatsRow>(source);
  StatsRow* d = ctx.memory->View<StatsRow>(destination);
  d->xuid = uint64_t(s->xuid);
  std::memmove(d->name, s->name, sizeof(d->name));
  d->rank = uint32_t(s->rank);
  d->rating = int64_t(s->rating);
  const int32_t count = s->columnCount;
  d->columnCount = count;
  // Only the copying is clamped, the stored count is not: a count of -1 moves no columns, and 70
  // moves 64.
  const uint32_t n = uint32_t(std::clamp<int32_t>(count, 0, int32_t(kMaxColumns)));
  if (n != 0) std::memmove(d->columns, s->columns, n * sizeof(StatsColumn));
}

uint32_t AddViewSpec(rex::PPCContext& ctx, uint32_t specs, uint32_t count_word, uint32_t capacity,
                     uint32_t view_id, uint32_t list, uint32_t clear) {
  const rex::Memory& m = *ctx.memory;
  // Only the low byte of the flag counts, so 0x100 does not clear. The clearing comes before the
  // checks, so a refused add still leaves the list empty.
  if ((clear & 0xFF) != 0) m.Write<uint32_t>(count_word, 0);
  const uint32_t count = m.Read<uint32_t>(count_word);
  if (count >= capacity) return 0;
  const LeaderboardColumnList* ids = m.View<LeaderboardColumnList>(list);
  const uint32_t n = ids->count;
  if (n > kMaxColumns) return 0;
  StatsViewSpec* spec = m.View<StatsViewSpec>(specs + count * uint32_t(sizeof(StatsViewSpec)));
  m.Write<uint32_t>(count_word, count + 1);
  spec->viewId = view_id;
  spec->columnCount = n;
  // Ids are narrowed to 16 bits: 0x12345 is stored as 0x2345.
  for (uint32_t i = 0; i < n; ++i) spec->columnIds[i] = uint16_t(uint32_t(ids->ids[i]) & 0xFFFF);
  return 1;
}

uint32_t CopyPageRows(rex::PPCContext& ctx, uint32_t buffer, uint32_t size, uint32_t view_id, uint32_t rows_out,
                      uint32_t max_rows, uint32_t total_out) {
  const rex::Memory& m = *ctx.memory;
  if (total_out != 0) m.Write<uint32_t>(total_out, 0);
  if (buffer == 0 || !Inside(buffer, size, buffer, sizeof(StatsPage))) return 0;
  StatsPage page;
  m.ReadBytes(buffer, &page, sizeof(page));
  const uint32_t view_count = page.viewCount;
  // The product is taken in 64 bits: 0x10000000 views of 16 bytes would be 0 in 32 bits and pass
  // the check.
  if (view_count == 0 || !Inside(buffer, size, page.views, uint64_t(view_count) * sizeof(StatsPageView))) return 0;
  StatsPageView view{};
  bool found = false;
  for (uint32_t v = 0; v < view_count && !found; ++v) {
    m.ReadBytes(page.views + v * uint32_t(sizeof(StatsPageView)), &view, sizeof(view));
    found = view.viewId == view_id;
  }
  if (!found) return 0;
  // Written before the rows are checked, so a return of 0 can still come with a total that is not
  // 0.
  if (total_out != 0) m.Write<uint32_t>(total_out, view.totalRows);
  const uint32_t row_count = view.rowCount;
  if (row_count == 0 || !Inside(buffer, size, view.rows, uint64_t(row_count) * sizeof(StatsPageRow))) return 0;
  // The check above covers the whole row array of the view, even when max_rows cuts the copy
  // short; the column check below covers just the n rows copied.
  const uint32_t n = std::min(row_count, max_rows);
  // Every row copied, and its columns, must lie inside before anything is written.
  for (uint32_t r = 0; r < n; ++r) {
    StatsPageRow row;
    m.ReadBytes(view.rows + r * uint32_t(sizeof(StatsPageRow)), &row, sizeof(row));
    if (row.columnCount != 0 &&
        !Inside(buffer, size, row.columns, uint64_t(uint32_t(row.columnCount)) * sizeof(StatsPageColumn))) {
      return 0;
    }
  }
  core::GuestText format(ctx, image::Read(m, image::kRowNameFormat));
  rex::StackRecord<StatsRow> built(ctx);
  rex::StackRecord<char[17]> name(ctx);
  for (uint32_t r = 0; r < n; ++r) {
    StatsPageRow row;
    m.ReadBytes(view.rows + r * uint32_t(sizeof(StatsPageRow)), &row, sizeof(row));
    // Rebuilt for each row, so no name bytes of the previous row remain in the 16 that
    // CopyStatsRow copies.
    StatsRowConstruct(ctx, built.address());
    // The page name may fill all 16 bytes, so the 17th holds a terminator for the format call.
    std::memcpy(*name.get(), row.name, sizeof(row.name));
    (*name.get())[16] = 0;
    // The limit of 15 leaves the last byte of the 16-byte name at the zero set by
    // StatsRowConstruct, which ends a name cut at 15 characters.
    rex::Call<int32_t>(ctx, console::addr::kCrtSnprintf, built.address() + uint32_t(offsetof(StatsRow, name)),
                       15u, format.address(), name.address());
    StatsRow* b = built.get();
    b->xuid = uint64_t(row.xuid);
    b->rank = uint32_t(row.rank);
    b->rating = int64_t(row.rating);
    uint32_t kept = 0;
    for (uint32_t c = 0; c < uint32_t(row.columnCount) && kept < kMaxColumns; ++c) {
      StatsPageColumn column;
      m.ReadBytes(row.columns + c * uint32_t(sizeof(StatsPageColumn)), &column, sizeof(column));
      uint32_t type = 0, width = 0;
      // A skipped column does not advance kept, so the kept ones stay packed: types 1, 4, 5 give
      // two columns, at index 0 and 1.
      if (!ColumnType(column.type, &type, &width)) continue;
      StatsColumn& out = b->columns[kept++];
      out.id = uint16_t(column.id);
      out.type = type;
      std::memset(out.value, 0, sizeof(out.value));
      std::memcpy(out.value, &column.value, width);
    }
    b->columnCount = int32_t(kept);
    CopyStatsRow(ctx, rows_out + r * uint32_t(sizeof(StatsRow)), built.address());
  }
  return n;
}

}  // namespace zt::guest::script
