#pragma once
// The registry's entries for the strings file and the string pool: the
// functions at the game's addresses, the file's path formats, the language
// names, the key conversion, the default text and the loader's debug
// texts. Included by image_data_ui.h; the rules of image_data.h hold.
#include <cstdint>

namespace zt::guest::image {

inline constexpr Address kStringsFileLanguageEntry{"StringsFileLanguage", 0x8209B810, 4};
inline constexpr Address kParseStringsFileEntry{"ParseStringsFile", 0x8209B8D0, 4};
inline constexpr Address kGetPooledStringEntry{"GetPooledString", 0x8209BBC0, 4};

// The language names of the strings file's path, by the console's language
// code: 3, 4, 5 and 6 have their own, every other code the default.
inline constexpr String kStringsLanguageDefault{"strings language default", 0x82004CC4, 8, "English"};
inline constexpr String kStringsLanguage6{"strings language 6", 0x82004CCC, 8, "Italian"};
inline constexpr String kStringsLanguage3{"strings language 3", 0x82004CD4, 8, "German"};
inline constexpr String kStringsLanguage5{"strings language 5", 0x82004CDC, 8, "Spanish"};
inline constexpr String kStringsLanguage4{"strings language 4", 0x82004CE4, 8, "French"};
// Turns a 16-bit key into its 8-bit name (a narrow format: %S reads 16-bit text).
inline constexpr String kStringsKeyFormat{"strings key format", 0x82004CEC, 4, "%S"};
// What a pool index out of range reads.
inline constexpr WideString kStringsDefaultText{"strings default text", 0x82004CF0, 32, "[no text]"};
// The main file's path from the language name; a pack's from its root, the
// language name and the pack's id.
inline constexpr String kStringsFilePathFormat{"strings file path format", 0x82004D10, 24, "game:\\Strings\\%s.txt"};
inline constexpr String kStringsPackPathFormat{"strings pack path format", 0x82004D5C, 32, "%sStrings_%s_%s.ini"};
// The pack loader's debug prints: after the parse, after the open (the path).
inline constexpr String kDbgStringsPackParsed{"debug text: strings pack parsed", 0x82004D28, 28, "strings: %s parsed\n"};
inline constexpr String kDbgStringsPackOpened{"debug text: strings pack opened", 0x82004D44, 24, "strings: %s opened\n"};

inline constexpr const Value* kTextStringsValues[] = {
    &kStringsFileLanguageEntry, &kParseStringsFileEntry, &kGetPooledStringEntry, &kStringsLanguageDefault,
    &kStringsLanguage6,         &kStringsLanguage3,      &kStringsLanguage5,     &kStringsLanguage4,
    &kStringsKeyFormat,         &kStringsDefaultText,    &kStringsFilePathFormat, &kStringsPackPathFormat,
    &kDbgStringsPackParsed,     &kDbgStringsPackOpened,
};

}  // namespace zt::guest::image
