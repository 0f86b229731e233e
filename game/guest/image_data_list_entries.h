#pragma once
// The registry's entries for the buffered element's list entries and the
// list's configure: their functions, the keys of the description tables
// they read and the list's constants. Included by image_data_lists.h; the
// rules of image_data.h hold.
#include <cstdint>
#include <string_view>

#include "game/guest/image_data_lists.h"

namespace zt::guest::image {

// --- Functions (chosen) -----------------------------------------------------------------
inline constexpr Address kReadListEntriesEntry{"ReadListEntries", kListEntriesFunctions + 0x00, 4};
// The buffered element's selection by number (its class table's slot 8).
inline constexpr Address kBufferedElementSelectByNumberEntry{"BufferedElementSelectByNumber",
                                                             kListEntriesFunctions + 0x04, 4};

// --- Keys of the entries table (chosen) ----------------------------------------------------
// 16 bytes each from kListEntriesGlobals.
constexpr String ListEntriesKey(std::string_view role, uint32_t index, std::string_view text) {
  return String{role, kListEntriesGlobals + 16 * index, 16, text};
}
inline constexpr String kListEntriesKey = ListEntriesKey("list entries key", 0, "entries");
inline constexpr String kListEntryKeyText = ListEntriesKey("list entry key text", 1, "text");
inline constexpr String kListEntryKeyNumber = ListEntriesKey("list entry key number", 2, "number");
inline constexpr String kListEntryKeyExtraHeight = ListEntriesKey("list entry key extra height", 3, "extraHeight");
inline constexpr String kListEntryKeySecondText = ListEntriesKey("list entry key second text", 4, "text2");
inline constexpr String kListEntryKeyFlags = ListEntriesKey("list entry key flags", 5, "flags");

// --- Keys of the list's description (chosen) ------------------------------------------------
// The selected-disabled and disabled keys name colour texts in the
// description and style tables in its text sub-table; the text sub-table's
// style number is under the sub-table's own key.
inline constexpr String kListKeySelectedColour = ListEntriesKey("list key selected colour", 8, "selColour");
inline constexpr String kListKeySelectedDisabled = ListEntriesKey("list key selected disabled", 9, "selDisabled");
inline constexpr String kListKeyDisabled = ListEntriesKey("list key disabled", 10, "disabled");
inline constexpr String kListKeyRowHeight = ListEntriesKey("list key row height", 11, "rowHeight");
inline constexpr String kListKeyBarHeight = ListEntriesKey("list key bar height", 12, "barHeight");
inline constexpr String kListKeyPlayer = ListEntriesKey("list key player", 13, "player");
inline constexpr String kListKeyText = ListEntriesKey("list key text", 14, "text");
inline constexpr String kListKeyTextY = ListEntriesKey("list key text y", 15, "y");
inline constexpr String kListKeyTextColour = ListEntriesKey("list key text colour", 16, "colour");
inline constexpr String kListKeyTextSize = ListEntriesKey("list key text size", 17, "size");
inline constexpr String kListKeyStyleSelected = ListEntriesKey("list key style selected", 18, "selStyle");
inline constexpr String kListKeyStyleNormal = ListEntriesKey("list key style normal", 19, "style");
inline constexpr String kListKeyStyleSecond = ListEntriesKey("list key second style", 20, "style2");
inline constexpr String kListKeySecondX = ListEntriesKey("list key second x", 21, "text2X");
inline constexpr String kListKeySecondY = ListEntriesKey("list key second y", 22, "text2Y");
inline constexpr String kListKeySecondZ = ListEntriesKey("list key second z", 23, "text2Z");
inline constexpr String kListKeySlideDelay = ListEntriesKey("list key slide delay", 24, "slideDelay");
inline constexpr String kListKeyLeftCap = ListEntriesKey("list key left cap", 25, "left");
inline constexpr String kListKeyMiddle = ListEntriesKey("list key middle", 26, "middle");
inline constexpr String kListKeyRightCap = ListEntriesKey("list key right cap", 27, "right");

// --- The list's constants (chosen) ---------------------------------------------------------
// The bar's cap share of its height and the title's share of the width.
inline constexpr Float kListCentreFraction{"list centre fraction", kListEntriesGlobals + 0x200, 0.5f};
// The selected title's sweep: glyphs started per second, fade per second,
// and the glyph parameter.
inline constexpr Float kListEffectTimerRate{"list effect timer rate", kListEntriesGlobals + 0x204, 30.0f};
inline constexpr Float kListEffectDecayRate{"list effect decay rate", kListEntriesGlobals + 0x208, 2.0f};
inline constexpr Float kListEffectGlyphParameter{"list effect glyph parameter", kListEntriesGlobals + 0x20C, 4.0f};
// The sweep's glyph capacity.
inline constexpr uint32_t kListEffectGlyphs = 64;

inline constexpr const Value* kListEntriesValues[] = {
    &kReadListEntriesEntry,
    &kBufferedElementSelectByNumberEntry,
    &kListEntriesKey,
    &kListEntryKeyText,
    &kListEntryKeyNumber,
    &kListEntryKeyExtraHeight,
    &kListEntryKeySecondText,
    &kListEntryKeyFlags,
    &kListKeySelectedColour,
    &kListKeySelectedDisabled,
    &kListKeyDisabled,
    &kListKeyRowHeight,
    &kListKeyBarHeight,
    &kListKeyPlayer,
    &kListKeyText,
    &kListKeyTextY,
    &kListKeyTextColour,
    &kListKeyTextSize,
    &kListKeyStyleSelected,
    &kListKeyStyleNormal,
    &kListKeyStyleSecond,
    &kListKeySecondX,
    &kListKeySecondY,
    &kListKeySecondZ,
    &kListKeySlideDelay,
    &kListKeyLeftCap,
    &kListKeyMiddle,
    &kListKeyRightCap,
    &kListCentreFraction,
    &kListEffectTimerRate,
    &kListEffectDecayRate,
    &kListEffectGlyphParameter,
};

}  // namespace zt::guest::image
