#pragma once
// The records every statistics read shares: the view spec the platform
// receives, the column-id list the game fills, the statistics page the
// platform returns, and the game's own row record with its typed columns;
// and the reading of a page into rows, checked against the buffer it was
// read into.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::script {

using rex::be;

inline constexpr uint32_t kMaxColumns = 64;
inline constexpr uint32_t kStatsColumnNone = 255;

struct StatsViewSpec {
  be<uint32_t> viewId;              // +0
  be<uint32_t> columnCount;         // +4: 0 to 64
  be<uint16_t> columnIds[kMaxColumns];  // +8
};
static_assert(sizeof(StatsViewSpec) == 136);

// The game's argument to the add-spec operations.
struct LeaderboardColumnList {
  be<uint32_t> ids[kMaxColumns];  // +0: each stored as its low 16 bits
  be<uint32_t> count;             // +256
};
static_assert(sizeof(LeaderboardColumnList) == 260);

// The page (the platform's format).
struct StatsPage {
  be<uint32_t> viewCount;  // +0
  be<uint32_t> views;      // +4: first view record
};
struct StatsPageView {
  be<uint32_t> viewId;     // +0
  be<uint32_t> totalRows;  // +4: the whole leaderboard
  be<uint32_t> rowCount;   // +8: rows in this page
  be<uint32_t> rows;       // +12
};
static_assert(sizeof(StatsPageView) == 16);
struct StatsPageRow {
  be<uint64_t> xuid;         // +0
  be<uint32_t> rank;         // +8
  be<uint32_t> pad12;
  be<int64_t> rating;        // +16
  char name[16];             // +24: zero-terminated
  be<uint32_t> columnCount;  // +40
  be<uint32_t> columns;      // +44
};
static_assert(sizeof(StatsPageRow) == 48);
static_assert(offsetof(StatsPageRow, rating) == 16 && offsetof(StatsPageRow, columns) == 44);
struct StatsPageColumn {
  be<uint16_t> id;   // +0
  uint8_t pad2[6];
  uint8_t type;      // +8: 1 int32, 2 int64, 3 double, 4 text, 5 float, 6 binary, 7 date-time
  uint8_t pad9[7];
  be<uint64_t> value;  // +16: 4-byte values in the first four
};
static_assert(sizeof(StatsPageColumn) == 24 && offsetof(StatsPageColumn, value) == 16);

// The game's typed column: type 0 int32, 1 int64, 2 double, 3 float,
// 4 date-time, 255 none; 4-byte values in the first four bytes.
struct StatsColumn {
  be<uint32_t> id;     // +0
  be<uint32_t> type;   // +4
  uint8_t value[8];    // +8
};
static_assert(sizeof(StatsColumn) == 16);

struct StatsRow {
  be<uint64_t> xuid;                  // +0
  char name[16];                      // +8: at most 15 characters
  uint8_t pad24[16];                  // +24
  be<uint32_t> word40;                // +40: 0
  be<uint32_t> rank;                  // +44: 0 = no rank
  be<int64_t> rating;                 // +48
  StatsColumn columns[kMaxColumns];   // +56
  be<int32_t> columnCount;            // +1080
  uint8_t pad1084[4];
};
static_assert(sizeof(StatsRow) == 1088);
static_assert(offsetof(StatsRow, name) == 8 && offsetof(StatsRow, word40) == 40);
static_assert(offsetof(StatsRow, rank) == 44 && offsetof(StatsRow, rating) == 48);
static_assert(offsetof(StatsRow, columns) == 56 && offsetof(StatsRow, columnCount) == 1080);

void StatsColumnConstruct(rex::PPCContext& ctx, uint32_t column);
void StatsRowConstruct(rex::PPCContext& ctx, uint32_t row);
// Copies XUID, name, rank, rating, the column count and that many columns;
// the destination's further columns stay as they were.
void CopyStatsRow(rex::PPCContext& ctx, uint32_t destination, uint32_t source);

// Appends a view spec to a task's array (count word at `count_word`, the
// array at `specs` of `capacity`): refused when full or with more than 64
// ids; `clear` empties the list first. 1 when added.
uint32_t AddViewSpec(rex::PPCContext& ctx, uint32_t specs, uint32_t count_word, uint32_t capacity,
                     uint32_t view_id, uint32_t list, uint32_t clear);

// The rows of view `view_id` of the page in [buffer, buffer + size) as
// StatsRows into `rows_out` (at most `max_rows`); the view's total row
// count goes to `total_out` when it is not 0. A view, row or column that
// does not lie wholly inside the buffer gives no rows. The number written.
uint32_t CopyPageRows(rex::PPCContext& ctx, uint32_t buffer, uint32_t size, uint32_t view_id, uint32_t rows_out,
                      uint32_t max_rows, uint32_t total_out);

}  // namespace zt::guest::script
