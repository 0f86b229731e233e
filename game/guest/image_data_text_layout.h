#pragma once
// The registry's entries for the text layout and drawing: the layout
// routines at their game addresses, the entries of our own for the layout
// and the aligned lines, and the constants they read. Included by the text
// code's own files; the rules of image_data.h hold (values by role,
// addresses only where they are known, chosen addresses in the chosen
// region).
#include <cstdint>

#include "game/guest/image_data.h"

namespace zt::guest::image {

// Chosen: the layout's functions from kChosenBase + 0x68C00, its globals
// from kChosenBase + 0x6D000.
inline constexpr uint32_t kTextLayoutFunctions = kChosenBase + 0x68C00;
inline constexpr uint32_t kTextLayoutGlobals = kChosenBase + 0x6D000;

// --- Functions ---------------------------------------------------------------------
inline constexpr Address kFontResetStateEntry{"FontResetState", 0x8208EE88, 4};
inline constexpr Address kFontBreakNeededEntry{"FontBreakNeeded", 0x8208EBD0, 4};
inline constexpr Address kNodeListPushFrontEntry{"NodeListPushFront", 0x8208F048, 4};
inline constexpr Address kNodeListClearEntry{"NodeListClear", 0x8208F208, 4};
inline constexpr Address kFillCornerColoursEntry{"FillCornerColours", 0x8208F118, 4};
inline constexpr Address kDrawTextEntry{"DrawText", 0x820908D8, 4};
inline constexpr Address kLayoutTextUtf16Entry{"LayoutTextUtf16", kTextLayoutFunctions + 0x00, 4};
inline constexpr Address kDrawTextAlignedLinesEntry{"DrawTextAlignedLines", kTextLayoutFunctions + 0x04, 4};

inline constexpr const Value* kTextLayoutValues[] = {
    &kFontResetStateEntry, &kFontBreakNeededEntry, &kNodeListPushFrontEntry, &kNodeListClearEntry,
    &kFillCornerColoursEntry, &kDrawTextEntry, &kLayoutTextUtf16Entry, &kDrawTextAlignedLinesEntry,
};

}  // namespace zt::guest::image
