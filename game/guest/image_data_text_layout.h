#pragma once
// The registry's entries for the text layout and drawing: the layout
// routines at their game addresses, the entries of our own for the layout
// and the aligned lines, and the constants they read. Included by the text
// code's own files; the rules of image_data.h hold (values by role,
// addresses only where they are known, chosen addresses in the chosen
// region).
#include <cstdint>

#include "game/guest/image_data.h"
#include "game/guest/image_data_text_ids.h"
#include "game/guest/image_data_ui.h"

namespace zt::guest::image {

// Chosen: the layout's functions from kChosenBase + 0x68C00.
inline constexpr uint32_t kTextLayoutFunctions = kChosenBase + 0x68C00;

// --- Functions
// ---------------------------------------------------------------------
inline constexpr Address kFontResetStateEntry{"FontResetState", 0x8208EE88, 4};
inline constexpr Address kFontBreakNeededEntry{"FontBreakNeeded", 0x8208EBD0,
                                               4};
inline constexpr Address kNodeListPushFrontEntry{"NodeListPushFront",
                                                 0x8208F048, 4};
inline constexpr Address kNodeListClearEntry{"NodeListClear", 0x8208F208, 4};
inline constexpr Address kFillCornerColoursEntry{"FillCornerColours",
                                                 0x8208F118, 4};
inline constexpr Address kDrawTextEntry{"DrawText", 0x820908D8, 4};
inline constexpr Address kLayoutTextUtf16Entry{"LayoutTextUtf16",
                                               kTextLayoutFunctions + 0x00, 4};
inline constexpr Address kDrawTextAlignedLinesEntry{
    "DrawTextAlignedLines", kTextLayoutFunctions + 0x04, 4};

// --- Layout constants
// -------------------------------------------------------------- A space's
// advance in text sizes.
inline constexpr Float kTextSpaceFactor{"text space factor", 0x820045A4, 0.3f};
// The 16-bit scan format of a colour code's eight units.
inline constexpr WideString kTextColourFormat{"text colour code format",
                                              0x820045A8, 8, "%x"};
// A size code's number times this is the new size's factor.
inline constexpr Float kTextSizeCodeFactor{"text size code factor", 0x820022C4,
                                           0.01f};
// The starting values of the drawn text's extents.
inline constexpr Float kTextExtentMinStart{"text extent min start", 0x82003960,
                                           100000.0f};
inline constexpr Float kTextExtentMaxStart{"text extent max start", 0x820045A0,
                                           -100000.0f};
// The closing marks measured with the wide character before them.
inline constexpr WideString kTextClosingMarks{"text closing marks", 0x82004570,
                                              28, "!),.:;?"};
// Held elsewhere: the zero, one and half; the no-value marker of the line
// spacing; the size code's anchor (k2); the letter-spacing factor (k3);
// DrawText's centring factor.
inline constexpr const Float &kTextZero = kClearedFieldFloat; // 0x820006E8
inline constexpr const Float &kTextOne = kUnitFloat;          // 0x820006D8
inline constexpr const Float &kTextHalf = kRingJitterCentre;  // 0x820006E4
inline constexpr const Float &kTextNoValueMarker = kPlayUpY;  // 0x82000944
inline constexpr const Float &kTextSizeCodeAnchor =
    kBurstSecondTilt;                                          // 0x82000A0C
inline constexpr const Float &kTextSpacingFactor = kPlayK06EC; // 0x820006EC
inline constexpr const Float &kDrawTextCentring =
    kPitchToggleValue; // 0x820025D8

// --- Style table
// --------------------------------------------------------------------- The
// scripts' global holding the style table, and the 16-bit format that copies a
// style's 8-bit name.
inline constexpr String kStyleTableName{"style table global name", 0x8200458C,
                                        16, "TextStyles"};
// The format is the text lookup's 8-bit text format at the same place.
inline constexpr const WideString &kStyleNameFormat = kTextFormatNarrow; // 0x82004274
// The style keys are the element readers' keys at the same places.
inline constexpr const String &kStyleKeyName = kTextureKeyId; // 0x82003C2C
inline constexpr const String &kStyleKeyKind = kElementKeyUv; // 0x82003C70
inline constexpr const String &kStyleKeyColour =
    kElementKeyColour;                                            // 0x82003C5C
inline constexpr const String &kStyleKeyU = kTextureKeyU;         // 0x82003C28
inline constexpr const String &kStyleKeyV = kTextureKeyV;         // 0x82003C24
inline constexpr const String &kStyleKeyWidth = kTextureKeyWidth; // 0x82003C1C
inline constexpr const String &kStyleKeyHeight =
    kTextureKeyHeight; // 0x82003C14

inline constexpr const Value *kTextLayoutValues[] = {
    &kFontResetStateEntry,    &kFontBreakNeededEntry,
    &kNodeListPushFrontEntry, &kNodeListClearEntry,
    &kFillCornerColoursEntry, &kDrawTextEntry,
    &kLayoutTextUtf16Entry,   &kDrawTextAlignedLinesEntry,
    &kTextSpaceFactor,        &kTextColourFormat,
    &kTextSizeCodeFactor,     &kTextExtentMinStart,
    &kTextExtentMaxStart,     &kTextClosingMarks,
    &kStyleTableName,
};

} // namespace zt::guest::image
