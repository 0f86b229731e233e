#pragma once
// Writes the game's strings files: KEY = VALUE lines as UTF-16
// little-endian text that begins with U+FEFF, with CR LF endings, or, for
// tests, LF-only endings and a last line left unterminated. Also the
// synthetic copy's texts for each language name.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zt::tools {

struct StringsLine {
  std::string key;    // UTF-8
  std::string value;  // UTF-8
};

struct StringsFileOptions {
  bool lf_only = false;         // LF in place of CR LF
  bool end_last_line = true;    // the last line keeps its ending
  std::string separator = " = ";  // between key and value
};

// The units of `text` after U+FEFF, little-endian.
std::vector<uint8_t> StringsFileBytes(std::u16string_view text);
// A strings file of `lines`.
std::vector<uint8_t> WriteStringsFile(std::span<const StringsLine> lines, const StringsFileOptions& options = {});
// UTF-8 to UTF-16 (bad sequences become U+FFFD).
std::u16string Utf16(std::string_view utf8);

// The registry's five language names.
std::vector<std::string> StringsLanguages();
// The main strings file's console path ("game:\\...") for a language name.
std::string MainStringsFilePath(std::string_view language);
// A content pack's strings file name in its root folder.
std::string PackStringsFileName(std::string_view language, int32_t pack_id);

// The title menu's lines of the synthetic copy in the language of one of
// the registry's language names (the default language's for any other).
std::vector<StringsLine> SyntheticStrings(std::string_view language);
// The menu screen's list entries of the synthetic copy (MENU_ENTRY_1 to
// MENU_ENTRY_12), in the same languages.
inline constexpr int kSyntheticMenuEntries = 12;
std::vector<StringsLine> SyntheticMenuStrings(std::string_view language);
// Every line of the synthetic copy's strings file: the title's, then the
// menu's.
std::vector<StringsLine> SyntheticStringsFile(std::string_view language);

}  // namespace zt::tools
