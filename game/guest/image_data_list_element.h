#pragma once
// The registry's entries for the song and menu list (type 2): its moves,
// row fade and motion functions, the constants its update and draw read,
// and the names of the events that snap its entries into line. Included by
// image_data_lists.h; the rules of image_data.h hold.
#include <cstdint>

#include "game/guest/image_data_lists_shared.h"

namespace zt::guest::image {

// --- Functions (chosen) -----------------------------------------------------------------
inline constexpr Address kListSelectPreviousEntry{"ListSelectPrevious", kListElementFunctions + 0x00, 4};
inline constexpr Address kListSelectNextEntry{"ListSelectNext", kListElementFunctions + 0x04, 4};
inline constexpr Address kListFadeValueEntry{"ListFadeValue", kListElementFunctions + 0x08, 4};
inline constexpr Address kFollowNeighbourOffsetEntry{"FollowNeighbourOffset", kListElementFunctions + 0x0C, 4};

// --- Constants --------------------------------------------------------------------------
// The pixel scroll's decay per second.
inline constexpr Float kListScrollDecay{"list scroll decay", 0x82003648, 8.0f};
// The speed at which an entry follows its neighbour, in units per second.
inline constexpr Float kListFollowSpeed{"list follow speed", 0x82004674, 1200.0f};
// A row's full opacity, reached one row height beyond the window's edges.
inline constexpr Float kListFullOpacity{"list full opacity", 0, 255.0f};
// The line spacing the list's texts are drawn with.
inline constexpr Float kListLineSpacing{"list line spacing", 0, 1.0f};
// The format a looked-up text is prepared through: the 16-bit text format.
inline constexpr const WideString& kListTextFormat = kListsWideTextFormat;  // 0x820043D0

// --- Event names ------------------------------------------------------------------------
// Either one lines every entry up with the selected one at once.
inline constexpr String kListSnapEvent{"list snap event", 0, 32, "LIST_SNAP"};
inline constexpr String kListSnapAllEvent{"list snap all event", 0, 32, "LIST_SNAP_ALL"};

inline constexpr const Value* kListElementValues[] = {
    &kListSelectPreviousEntry, &kListSelectNextEntry, &kListFadeValueEntry, &kFollowNeighbourOffsetEntry,
    &kListScrollDecay,         &kListFollowSpeed,     &kListFullOpacity,    &kListLineSpacing,
    &kListSnapEvent,           &kListSnapAllEvent,
};

}  // namespace zt::guest::image
