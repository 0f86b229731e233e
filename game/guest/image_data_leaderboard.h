#pragma once
// The registry's entries for the leaderboard screen (element type 7): its
// description keys, the state events, the formats and texts of its cells,
// and the constants its draw reads. Included by image_data_menus.h; the
// rules of image_data.h hold. The keys, texts and formats are our own.
#include <array>
#include <cstdint>

#include "game/guest/image_data.h"

namespace zt::guest::image {

// The keys, formats and texts below have no known place: they are chosen
// values, which the code copies into its own buffers. (Chosen places, if
// needed: functions from kChosenBase + 0x88800, data from + 0x8C800.)

// --- Image places shared with earlier parts -------------------------------------------
// The events' values in states 1 to 4.
inline constexpr const Float& kBoardZero = kClearedFieldFloat;  // 0x820006E8
// A column's window bound that means "always drawn", and the draw's third
// text value.
inline constexpr const Float& kBoardUnsetValue = kPlayUpY;  // 0x82000944

// --- State events (value 1 and value 2 as the state gives them) --------------------------
inline constexpr String kBoardRowsReadyEvent{"leaderboard event: rows ready", 0x82004AC4, 20, "BoardRowsReady"};
inline constexpr String kBoardReadFailedEvent{"leaderboard event: read failed", 0x82004AD8, 16, "BoardReadFailed"};
// States 1 and 3.
inline constexpr String kBoardReadingEvent{"leaderboard event: reading", 0x82004AE8, 16, "BoardReading"};
inline constexpr String kBoardSignedOutEvent{"leaderboard event: not signed in", 0x82004AF8, 16, "BoardSignedOut"};

// --- Description keys -----------------------------------------------------------------
inline constexpr String kBoardKeyTextStyle{"leaderboard key text style", 0, 16, "textStyle"};
inline constexpr String kBoardKeyRows{"leaderboard key rows to show", 0, 16, "rows"};
inline constexpr String kBoardKeyLineSpacing{"leaderboard key line spacing", 0, 16, "lineSpacing"};
inline constexpr String kBoardKeyView{"leaderboard key view", 0, 16, "view"};
inline constexpr String kBoardKeyPlayer{"leaderboard key player", 0, 16, "player"};
inline constexpr String kBoardKeyFirstRow{"leaderboard key first row", 0, 16, "firstRow"};
inline constexpr String kBoardKeyHighlight{"leaderboard key highlight style", 0, 16, "highlight"};
inline constexpr String kBoardKeyMode{"leaderboard key mode", 0, 16, "mode"};
inline constexpr String kBoardKeyColumns{"leaderboard key columns", 0, 16, "columns"};

// --- Cell formats (16-bit) --------------------------------------------------------------
// One 8-bit text unchanged: kind 0's text, the duration, rank and rating.
inline constexpr WideString kBoardPlainFormat{"leaderboard plain format", 0, 8, "%S"};
inline constexpr WideString kBoardNameFormat{"leaderboard name format", 0, 8, "%S"};
// Value formats A (kinds 1 and 2), B (kind 3) and C (kind 4).
inline constexpr WideString kBoardValueFormatA{"leaderboard value format A", 0, 16, "%.0f"};
inline constexpr WideString kBoardValueFormatB{"leaderboard value format B", 0, 16, "%.2f"};
inline constexpr WideString kBoardValueFormatC{"leaderboard value format C", 0, 16, "%d"};

// --- Kind 0's nine texts, chosen by the column's value ------------------------------------
inline constexpr uint32_t kBoardKindTextCount = 9;
inline constexpr String kBoardKindText0{"leaderboard kind-0 text 0", 0, 16, "Easy"};
inline constexpr String kBoardKindText1{"leaderboard kind-0 text 1", 0, 16, "Medium"};
inline constexpr String kBoardKindText2{"leaderboard kind-0 text 2", 0, 16, "Hard"};
inline constexpr String kBoardKindText3{"leaderboard kind-0 text 3", 0, 16, "Duo Easy"};
inline constexpr String kBoardKindText4{"leaderboard kind-0 text 4", 0, 16, "Duo Medium"};
inline constexpr String kBoardKindText5{"leaderboard kind-0 text 5", 0, 16, "Duo Hard"};
inline constexpr String kBoardKindText6{"leaderboard kind-0 text 6", 0, 16, "Practice"};
inline constexpr String kBoardKindText7{"leaderboard kind-0 text 7", 0, 16, "Free Play"};
inline constexpr String kBoardKindText8{"leaderboard kind-0 text 8", 0, 16, "Other"};
inline constexpr const String* kBoardKindTexts[kBoardKindTextCount] = {
    &kBoardKindText0, &kBoardKindText1, &kBoardKindText2, &kBoardKindText3, &kBoardKindText4,
    &kBoardKindText5, &kBoardKindText6, &kBoardKindText7, &kBoardKindText8,
};

// --- Constants ------------------------------------------------------------------------------
// Kind 1's value is drawn times this.
inline constexpr Float kBoardKind1Scale{"leaderboard kind-1 scale", 0, 0.01f};
// The first line's y and every text's z within the element.
inline constexpr Float kBoardLineBase{"leaderboard line base coordinate", 0, 0.0f};

inline constexpr auto kLeaderboardValues = std::to_array<const Value*>({
    &kBoardRowsReadyEvent, &kBoardReadFailedEvent, &kBoardReadingEvent, &kBoardSignedOutEvent, &kBoardKeyTextStyle,
    &kBoardKeyRows,        &kBoardKeyLineSpacing,  &kBoardKeyView,      &kBoardKeyPlayer,      &kBoardKeyFirstRow,
    &kBoardKeyHighlight,   &kBoardKeyMode,         &kBoardKeyColumns,   &kBoardPlainFormat,    &kBoardNameFormat,
    &kBoardValueFormatA,   &kBoardValueFormatB,    &kBoardValueFormatC, &kBoardKindText0,      &kBoardKindText1,
    &kBoardKindText2,      &kBoardKindText3,       &kBoardKindText4,    &kBoardKindText5,      &kBoardKindText6,
    &kBoardKindText7,      &kBoardKindText8,       &kBoardKind1Scale,   &kBoardLineBase,
});

}  // namespace zt::guest::image
