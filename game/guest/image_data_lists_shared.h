#pragma once
// The registry's places that the menu elements share: the chosen blocks of
// the element families, and the image places they read that earlier parts
// entered, named here as references to those entries (one entry per
// place). Each family's own header includes this one.
#include <cstdint>

#include "game/guest/image_data_text.h"
#include "game/guest/image_data_ui.h"

namespace zt::guest::image {

// --- Chosen places
// ---------------------------------------------------------------------
// Functions from kChosenBase + 0x80000, one block per element family;
// globals and keys from + 0x84000.
inline constexpr uint32_t kListsFunctions = kChosenBase + 0x80000;
inline constexpr uint32_t kListEntriesFunctions = kListsFunctions + 0x000;
inline constexpr uint32_t kListElementFunctions = kListsFunctions + 0x400;
inline constexpr uint32_t kSelectorFunctions = kListsFunctions + 0x800;
inline constexpr uint32_t kPanelFunctions = kListsFunctions + 0xC00;
inline constexpr uint32_t kListsGlobals = kChosenBase + 0x84000;
inline constexpr uint32_t kListEntriesGlobals = kListsGlobals + 0x000;
inline constexpr uint32_t kListElementGlobals = kListsGlobals + 0x400;
inline constexpr uint32_t kSelectorGlobals = kListsGlobals + 0x800;
inline constexpr uint32_t kPanelGlobals = kListsGlobals + 0xC00;

// --- The image's shared constants as these elements read them
// -----------------------
inline constexpr const Float &kListsZero = kClearedFieldFloat;      // 0x820006E8
inline constexpr const Float &kListsOne = kUnitFloat;               // 0x820006D8
inline constexpr const Float &kListsHalf = kRingJitterCentre;       // 0x820006E4
inline constexpr const Float &kListsEnds = kPlayK06EC;              // 0x820006EC
inline constexpr const Float &kListsApproach = kPlayK0724;          // 0x82000724
inline constexpr const Float &kListsEntryX = kPlayK08AC;            // 0x820008AC
inline constexpr const Float &kListsMarkerGap = kPlayK08AC;         // 0x820008AC
inline constexpr const Float &kListsMidSpan = kTriggerScale;        // 0x82000860
inline constexpr const Float &kListsLine = kPlayUpY;                // 0x82000944
inline constexpr const Float &kListsDefault = kPlayUpY;             // 0x82000944
inline constexpr const Float &kListsFrame = kBurstSecondTilt;       // 0x82000A0C
inline constexpr const Float &kListsCentre = kPitchToggleValue;     // 0x820025D8
inline constexpr const Float &kListsOptionT = kOptionTimeLimit;     // 0x821A0418
inline constexpr const Float &kListsOptionV = kVariant3SpeedValue;  // 0x821A041C
// The column kind key is the element type key's place.
inline constexpr const String &kListsColumnKindKey = kElementTypeKey;  // 0x82003C0C
// The style table's colour key.
inline constexpr const String &kListsColourKey = kElementKeyColour;  // 0x82003C5C
// The formats: 16-bit text, and 16-bit text with an 8-bit argument.
inline constexpr const WideString &kListsWideTextFormat = kTextFormatWide;   // 0x820043D0
inline constexpr const WideString &kListsMeasureFormat = kTextFormatNarrow;  // 0x82004274
inline constexpr const String &kListsTextKey = kTextElementKeyText;          // 0x82004624

// --- Event names the list and the selector answer
// --------------------------------------- Inferred from the button table: rows
// 3 and 4 (up or down pressed) wrap, rows 5 and 6 (up or down pressed or
// repeated) step; rows 7 and 8 (left or right pressed or repeated) move the
// selector.
inline constexpr const String &kListWrapToLastEvent = kButtonUpPressedEvent;     // 0x820049EC
inline constexpr const String &kListWrapToFirstEvent = kButtonDownPressedEvent;  // 0x820049DC
inline constexpr const String &kListPreviousEvent = kButtonUpStepEvent;          // 0x820049D0
inline constexpr const String &kListNextEvent = kButtonDownStepEvent;            // 0x820049C4
inline constexpr const String &kSelectorPreviousEvent = kButtonLeftStepEvent;    // 0x82004668
inline constexpr const String &kSelectorNextEvent = kButtonRightStepEvent;       // 0x82004658

}  // namespace zt::guest::image
