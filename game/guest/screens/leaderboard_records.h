#pragma once
// The leaderboard screen (element type 7): one leaderboard view for one
// local player, a page from a rank, a page around the player or the
// player with their friends. Its rows are the online tasks' StatsRows; its
// sorted rows and sort work area are the renderer's sort-key records.
#include <cstddef>
#include <cstdint>

#include "game/guest/render/sort_keys.h"
#include "game/guest/ui/ui_records.h"
#include "runtime/rex/memory/be.h"

namespace zt::guest::ui {

// The screen's modes.
inline constexpr int32_t kBoardModeFromRank = 0;
inline constexpr int32_t kBoardModeAroundPlayer = 1;
inline constexpr int32_t kBoardModeFriends = 2;

// The screen's states.
inline constexpr int32_t kBoardConfigured = 0;
inline constexpr int32_t kBoardWaiting = 1;    // for the song score read (or the tasks) to be free
inline constexpr int32_t kBoardSignedOut = 2;  // the player is not signed in online
inline constexpr int32_t kBoardReading = 3;
inline constexpr int32_t kBoardFailed = 4;
inline constexpr int32_t kBoardRowsReady = 5;
inline constexpr int32_t kBoardFriends = 6;  // waiting for the friends list

// A friends read: the player and at most this many friends.
inline constexpr uint32_t kBoardFriendsWanted = 100;
inline constexpr uint32_t kBoardFriendsRows = kBoardFriendsWanted + 1;

// Column kinds: 0 to 5 read a statistics column, 6 rank, 7 rating, 8 name.
inline constexpr int32_t kBoardKindRank = 6;
inline constexpr int32_t kBoardKindRating = 7;
inline constexpr int32_t kBoardKindName = 8;
inline constexpr int32_t kBoardStatisticsKinds = 6;

struct LeaderboardScreen {
  UiElement base;                // +0
  be<uint32_t> columns;          // +692: LeaderboardColumn array (operator new[])
  be<uint32_t> rows;             // +696: first StatsRow of the counted array, 0 before a read
  be<int32_t> textStyle;         // +700: the face of every text
  be<float> lineSpacing;         // +704
  be<int32_t> firstRow;          // +708
  be<uint16_t> columnCount;      // +712
  be<uint16_t> rowsToShow;       // +714
  be<uint32_t> highlightedRank;  // +716: the player's own rank, 0 when not among the rows
  be<uint32_t> totalRows;        // +720: the view's whole row count (enumerations)
  uint8_t pad724[4];
  be<uint64_t> playerXuid;  // +728
  be<uint16_t> viewId;      // +736
  uint8_t pad738[2];
  be<int32_t> playerIndex;            // +740: 0 to 3
  be<int32_t> mode;                   // +744
  be<int32_t> state;                  // +748
  render::RadixSortScratch sortWork;  // +752
  render::SortKeyArray sortedRows;    // +5884: {row address, rank}
  UiQuadStyle highlightStyle;         // +5896: the style of the player's own line
};
static_assert(sizeof(LeaderboardScreen) == 5912);
static_assert(offsetof(LeaderboardScreen, columns) == 692 && offsetof(LeaderboardScreen, rows) == 696);
static_assert(offsetof(LeaderboardScreen, textStyle) == 700 && offsetof(LeaderboardScreen, lineSpacing) == 704);
static_assert(offsetof(LeaderboardScreen, firstRow) == 708 && offsetof(LeaderboardScreen, columnCount) == 712);
static_assert(offsetof(LeaderboardScreen, rowsToShow) == 714);
static_assert(offsetof(LeaderboardScreen, highlightedRank) == 716 && offsetof(LeaderboardScreen, totalRows) == 720);
static_assert(offsetof(LeaderboardScreen, playerXuid) == 728 && offsetof(LeaderboardScreen, viewId) == 736);
static_assert(offsetof(LeaderboardScreen, playerIndex) == 740 && offsetof(LeaderboardScreen, mode) == 744);
static_assert(offsetof(LeaderboardScreen, state) == 748 && offsetof(LeaderboardScreen, sortWork) == 752);
static_assert(offsetof(LeaderboardScreen, sortWork) + offsetof(render::RadixSortScratch, buffer) == 5872);
static_assert(offsetof(LeaderboardScreen, sortedRows) == 5884);
static_assert(offsetof(LeaderboardScreen, highlightStyle) == 5896);

}  // namespace zt::guest::ui
