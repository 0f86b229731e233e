#pragma once
// The registry's entries for the text element (type 1) and its glyph
// effects: the effects' functions and class tables, the constants their
// constructors and updates read, and the keys of the element's description.
// The rules of image_data.h hold.
#include <cstdint>

#include "game/guest/image_data_ui.h"

namespace zt::guest::image {

// --- Chosen places ----------------------------------------------------------------------
inline constexpr uint32_t kTextElementFunctions = kChosenBase + 0x68000 + 0x1000;
inline constexpr uint32_t kTextElementClassTables = kChosenBase + 0x69800;
inline constexpr uint32_t kTextElementNameBlock = kUiNameBlock + 0x1200;

// --- Functions --------------------------------------------------------------------------
inline constexpr Address kCreateTextEffectEntry{"CreateTextEffect", kTextElementFunctions + 0x00, 4};
inline constexpr Address kTextEffectConstructKind1Entry{"TextEffectConstructKind1", kTextElementFunctions + 0x04, 4};
inline constexpr Address kTextEffectConstructKind2Entry{"TextEffectConstructKind2", kTextElementFunctions + 0x08, 4};
inline constexpr Address kTextEffectDeletingDestructEntry{"TextEffectDeletingDestruct", kTextElementFunctions + 0x0C,
                                                          4};
inline constexpr Address kRevealEffectUpdateEntry{"RevealEffectUpdate", kTextElementFunctions + 0x10, 4};
inline constexpr Address kUpdateTextEffectEntry{"UpdateTextEffect", kTextElementFunctions + 0x14, 4};
inline constexpr Address kScaleGlyphsEffectApplyEntry{"ScaleGlyphsEffectApply", kTextElementFunctions + 0x18, 4};
inline constexpr Address kStretchGlyphsEffectApplyEntry{"StretchGlyphsEffectApply", kTextElementFunctions + 0x1C, 4};

// --- Class tables -----------------------------------------------------------------------
// Three slots each: delete, apply (the layout's glyph list), update (frame
// step). The kinds' tables are the game's; the base table is chosen.
inline constexpr uint32_t kTextEffectClassTableSize = 3 * 4;
inline constexpr Address kTextEffectKind3ClassTable{"TextEffect kind 3 class table", 0x82004868,
                                                    kTextEffectClassTableSize};
inline constexpr Address kTextEffectKind1ClassTable{"TextEffect kind 1 class table", 0x82004874,
                                                    kTextEffectClassTableSize};
inline constexpr Address kTextEffectKind2ClassTable{"TextEffect kind 2 class table", 0x82004880,
                                                    kTextEffectClassTableSize};
inline constexpr Address kTextEffectBaseClassTable{"TextEffect base class table", kTextElementClassTables + 0x00,
                                                   kTextEffectClassTableSize};

// --- Constants --------------------------------------------------------------------------
// The zero, one and half are the interface's.
inline constexpr const Float& kTextEffectZero = kUiZero;  // 0x820006E8
inline constexpr const Float& kTextEffectOne = kUiOne;    // 0x820006D8
inline constexpr const Float& kTextEffectHalf = kUiHalf;  // 0x820006E4
// The seed of a glyph that the reveal starts (play's speed factor) and the
// countdown added per started glyph (the ring bursts' variation).
inline constexpr const Float& kRevealStartValue = kPlayK06E0;             // 0x820006E0
inline constexpr const Float& kRevealStartSpacing = kRingBurstVariation;  // 0x82001F50
// The value units per second by which a started glyph rises.
inline constexpr Float kRevealRiseRate{"reveal effect rise rate", 0x820022CC, 4.0f};
// The stretch's height factor (play's two).
inline constexpr const Float& kStretchGlyphsFactor = kPlayK06EC;  // 0x820006EC
// The constructors' own values: the kind-3 decay rate (also kind 2's
// countdown rate) and the kind-3 glyph parameter; and the kind-3 sweep's
// interval between two lit glyphs.
inline constexpr Float kTextEffectDecayRate{"text effect decay rate", 0, 2.0f};
inline constexpr Float kTextEffectGlyphParameter{"text effect glyph parameter", 0, 1.0f};
inline constexpr Float kTextEffectRaiseInterval{"text effect raise interval", 0, 0.05f};

// --- The element's draw -----------------------------------------------------------------
// The format through which a looked-up text is prepared (16-bit).
inline constexpr WideString kSweepTextPrepareFormat{"sweep text prepare format", 0, 8, "%s"};
// The line spacing of the element's text is the bindings' text scale.
inline constexpr const Float& kSweepTextScale = kElementTextScale;

// --- The element's description keys ------------------------------------------------------
inline constexpr String kTextElementKeyText{"text element key text", 0x82004624, 8, "text"};
inline constexpr String kTextElementKeyNumber{"text element key number", 0x82004B4C, 8, "number"};
inline constexpr String kTextElementKeyFace{"text element key face", 0x820048D4, 8, "font"};
inline constexpr String kTextElementKeyGlyphCount{"text element key glyph count", 0x82004B38, 20, "sweepLength"};
// The effect slots' keys, through the game's table of two key addresses.
inline constexpr String kTextElementKeyEffect0{"text element key effect 0", kTextElementNameBlock + 0x00, 16, "sweep0"};
inline constexpr String kTextElementKeyEffect1{"text element key effect 1", kTextElementNameBlock + 0x10, 16, "sweep1"};
inline constexpr uint32_t kTextElementEffectKeyTable = 0x821A0B24;
inline constexpr Word kTextElementEffectKey0{"text element effect key table 0", kTextElementEffectKeyTable + 0,
                                             kTextElementKeyEffect0.address};
inline constexpr Word kTextElementEffectKey1{"text element effect key table 1", kTextElementEffectKeyTable + 4,
                                             kTextElementKeyEffect1.address};

inline constexpr const Value* kTextElementValues[] = {
    &kCreateTextEffectEntry,
    &kTextEffectConstructKind1Entry,
    &kTextEffectConstructKind2Entry,
    &kTextEffectDeletingDestructEntry,
    &kRevealEffectUpdateEntry,
    &kUpdateTextEffectEntry,
    &kScaleGlyphsEffectApplyEntry,
    &kStretchGlyphsEffectApplyEntry,
    &kTextEffectKind3ClassTable,
    &kTextEffectKind1ClassTable,
    &kTextEffectKind2ClassTable,
    &kTextEffectBaseClassTable,
    &kRevealRiseRate,
    &kTextEffectDecayRate,
    &kTextEffectGlyphParameter,
    &kTextEffectRaiseInterval,
    &kSweepTextPrepareFormat,
    &kTextElementKeyText,
    &kTextElementKeyNumber,
    &kTextElementKeyFace,
    &kTextElementKeyGlyphCount,
    &kTextElementKeyEffect0,
    &kTextElementKeyEffect1,
    &kTextElementEffectKey0,
    &kTextElementEffectKey1,
};

}  // namespace zt::guest::image
