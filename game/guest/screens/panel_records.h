#pragma once
// The leaderboard screen's column entry, read from the screen's description
// by the panels' column reader.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"

namespace zt::guest::ui {

using rex::be;

// One column of the leaderboard screen (an array of them at the screen's
// +692).
struct LeaderboardColumn {
  be<int32_t> columnKind;  // +0: kinds 0 to 5 name the statistics column read
  be<uint32_t> unused4;    // +4
  be<float> columnX;       // +8: where the column's texts start
  be<float> rangeLow;      // +12: the shown range of the screen's first track
  be<float> rangeHigh;     // +16
  be<int32_t> alignment;   // +20: the texts' alignment
  be<uint32_t> unused24;   // +24
};
static_assert(sizeof(LeaderboardColumn) == 28);
static_assert(offsetof(LeaderboardColumn, columnX) == 8);
static_assert(offsetof(LeaderboardColumn, rangeLow) == 12);
static_assert(offsetof(LeaderboardColumn, rangeHigh) == 16);
static_assert(offsetof(LeaderboardColumn, alignment) == 20);

}  // namespace zt::guest::ui
