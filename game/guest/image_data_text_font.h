#pragma once
// The registry's entries for the Font and its data file: the two record
// layouts the loader converts the file's glyphs and kerning pairs by, and
// the marker of an unset text edge. The Font itself, the file's path, the
// default line spacing and the image's zero and one are entries held
// elsewhere and referenced here. The rules of image_data.h hold.
#include <cstdint>

#include "game/guest/image_data.h"

namespace zt::guest::image {

// Chosen places of the font's functions and globals.
inline constexpr uint32_t kTextFontFunctions = kChosenBase + 0x68800;
inline constexpr uint32_t kTextFontGlobals = kChosenBase + 0x6A000 + 0x2000;

// The layouts of a glyph record (code, two bytes, four floats, three
// shorts, two bytes) and of a kerning pair (two codes, the amount, a byte).
inline constexpr String kFontGlyphLayoutString{"font glyph record layout", 0x820045C4, 16, "SxxFFFFSSSxx"};
inline constexpr String kFontKerningLayoutString{"font kerning pair layout", 0x820045D4, 8, "SS1x"};
// The value of a text edge no text has set yet.
inline constexpr Float kFontUnsetMarker{"font unset marker", 0x8200459C, -9999.0f};

// Held elsewhere: the data file's path, the default line spacing, the zero and
// the one.
inline constexpr const String &kFontDataFile = kFontFileName;        // 0x82005F60
inline constexpr const Float &kFontDefaultLineSpacing = kPlayK08B0;  // 0x820008B0
inline constexpr const Float &kFontZero = kClearedFieldFloat;        // 0x820006E8
inline constexpr const Float &kFontOne = kUnitFloat;                 // 0x820006D8

inline constexpr const Value *kTextFontValues[] = {
    &kFontGlyphLayoutString,
    &kFontKerningLayoutString,
    &kFontUnsetMarker,
};

}  // namespace zt::guest::image
