#pragma once
// The registry's entries for the framed panels' readers: the leaderboard
// column reader. Included by image_data_lists.h; the rules of image_data.h
// hold.
#include <cstdint>
#include <iterator>

#include "game/guest/image_data_lists.h"

namespace zt::guest::image {

// --- Functions ---------------------------------------------------------------------
// One leaderboard column from its description table, which the leaderboard
// screen's configure calls per column.
inline constexpr Address kReadLeaderboardColumnEntry{"ReadLeaderboardColumn", kPanelFunctions + 0x04, 4};

// --- The leaderboard column -------------------------------------------------------------
// The kind key is the element type key's place, the alignment key the
// anchor key's.
inline constexpr const String& kPanelColumnKindKey = kListsColumnKindKey;     // 0x82003C0C
inline constexpr const String& kPanelColumnAlignmentKey = kElementKeyAnchor;  // 0x82003C78
inline constexpr String kPanelColumnHighKey{"leaderboard column key range high", 0x820046B4, 12, "showUntil"};
inline constexpr String kPanelColumnLowKey{"leaderboard column key range low", 0x820046C0, 12, "showFrom"};
inline constexpr String kPanelOffsetKey{"panel key offset (column x, title offset)", 0x820046CC, 12, "offset"};
// The range a column without its keys keeps: always shown.
inline constexpr const Float& kPanelColumnUnset = kListsDefault;  // 0x82000944

inline constexpr const Value* kPanelValues[] = {
    &kReadLeaderboardColumnEntry, &kPanelColumnHighKey, &kPanelColumnLowKey, &kPanelOffsetKey,
};

}  // namespace zt::guest::image
