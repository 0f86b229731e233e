#pragma once
// The registry's entries for the buffered element's list entries and the
// list's configure: their functions, the keys of the description tables
// they read and the list's constants. Included by image_data_lists.h; the
// rules of image_data.h hold.
#include <string_view>

#include "game/guest/image_data_lists_shared.h"

namespace zt::guest::image {

// --- Functions (chosen) -----------------------------------------------------------------
inline constexpr Address kReadListEntriesEntry{"ReadListEntries", kListEntriesFunctions + 0x00, 4};
// The buffered element's selection by number (its class table's slot 8).
inline constexpr Address kBufferedElementSelectByNumberEntry{"BufferedElementSelectByNumber",
                                                             kListEntriesFunctions + 0x04, 4};

// --- Keys of the entries table (chosen values) -------------------------------------
constexpr String ListEntriesKey(std::string_view role, std::string_view text) { return String{role, 0, 16, text}; }
inline constexpr String kListEntriesKey = ListEntriesKey("list entries key", "entries");
inline constexpr String kListEntryKeyText = ListEntriesKey("list entry key text", "text");
inline constexpr String kListEntryKeyNumber = ListEntriesKey("list entry key number", "number");
inline constexpr String kListEntryKeyExtraHeight = ListEntriesKey("list entry key extra height", "extraHeight");
inline constexpr String kListEntryKeySecondText = ListEntriesKey("list entry key second text", "text2");
inline constexpr String kListEntryKeyFlags = ListEntriesKey("list entry key flags", "flags");

// --- Keys of the list's description (chosen values) ------------------------------
// The selected-disabled and disabled keys name colour texts in the
// description and style tables in its text sub-table; the text sub-table's
// style number is under the sub-table's own key.
inline constexpr String kListKeySelectedColour = ListEntriesKey("list key selected colour", "selColour");
inline constexpr String kListKeySelectedDisabled = ListEntriesKey("list key selected disabled", "selDisabled");
inline constexpr String kListKeyDisabled = ListEntriesKey("list key disabled", "disabled");
inline constexpr String kListKeyRowHeight = ListEntriesKey("list key row height", "rowHeight");
inline constexpr String kListKeyBarHeight = ListEntriesKey("list key bar height", "barHeight");
inline constexpr String kListKeyPlayer = ListEntriesKey("list key player", "player");
inline constexpr String kListKeyText = ListEntriesKey("list key text", "text");
inline constexpr String kListKeyTextY = ListEntriesKey("list key text y", "y");
inline constexpr String kListKeyTextColour = ListEntriesKey("list key text colour", "colour");
inline constexpr String kListKeyTextSize = ListEntriesKey("list key text size", "size");
inline constexpr String kListKeyStyleSelected = ListEntriesKey("list key style selected", "selectedStyle");
inline constexpr String kListKeyStyleNormal = ListEntriesKey("list key style normal", "normalStyle");
inline constexpr String kListKeyStyleSecond = ListEntriesKey("list key second style", "text2Style");
inline constexpr String kListKeySecondX = ListEntriesKey("list key second x", "text2X");
inline constexpr String kListKeySecondY = ListEntriesKey("list key second y", "text2Y");
inline constexpr String kListKeySecondZ = ListEntriesKey("list key second z", "text2Z");
inline constexpr String kListKeySlideDelay = ListEntriesKey("list key slide delay", "slideDelay");
inline constexpr String kListKeyLeftCap = ListEntriesKey("list key left cap", "left");
inline constexpr String kListKeyMiddle = ListEntriesKey("list key middle", "middle");
inline constexpr String kListKeyRightCap = ListEntriesKey("list key right cap", "right");

// --- The list's constants (chosen values) ---------------------------------------
// The bar's cap share of its height and the title's share of the width.
inline constexpr Float kListCentreFraction{"list centre fraction", 0, 0.5f};
// The selected title's sweep: glyphs started per second, fade per second,
// and the glyph parameter.
inline constexpr Float kListEffectTimerRate{"list effect timer rate", 0, 30.0f};
inline constexpr Float kListEffectDecayRate{"list effect decay rate", 0, 2.0f};
inline constexpr Float kListEffectGlyphParameter{"list effect glyph parameter", 0, 4.0f};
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
