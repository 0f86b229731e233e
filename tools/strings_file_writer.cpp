/*
 * Builds strings files and the texts that go into them. Keys, separators and values stay UTF-8
 * until WriteStringsFile joins them as UTF-16, and StringsFileBytes then fixes the byte order.
 * File names come from the registry's formats with the language name filled in. The synthetic
 * texts are tables searched by those same language names, so a path and its content can be made
 * from one name.
 */
#include "tools/strings_file_writer.h"

#include <initializer_list>

#include "game/guest/image_data_ui.h"

namespace zt::tools {
namespace image = zt::guest::image;

std::u16string Utf16(std::string_view utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells how many bytes follow: 0xC3 one, 0xE2 two, 0xF0 three. A stray
    // continuation byte such as 0x82 gives -1 and is treated as bad.
    const int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    char32_t code = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool good = extra >= 0 && i + extra < utf8.size();
    for (int k = 1; good && k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(utf8[i + k]);
      if ((c & 0xC0) != 0x80) good = false;
      code = (code << 6) | (c & 0x3F);
    }
    if (!good) {
      out += u'\uFFFD';
      // Only one byte is skipped, so the rest is examined afresh: a text ending after E2 82 yields
      // two U+FFFD.
      ++i;
      continue;
    }
    i += extra + 1;
    if (code >= 0x10000) {
      // Codes beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600, which gives D83D and
      // DE00.
      code -= 0x10000;
      out += char16_t(0xD800 + (code >> 10));
      out += char16_t(0xDC00 + (code & 0x3FF));
    } else {
      out += char16_t(code);
    }
  }
  return out;
}

std::vector<uint8_t> StringsFileBytes(std::u16string_view text) {
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (char16_t u : text) {
    bytes.push_back(uint8_t(u & 0xFF));
    bytes.push_back(uint8_t(u >> 8));
  }
  return bytes;
}

std::vector<uint8_t> WriteStringsFile(std::span<const StringsLine> lines, const StringsFileOptions& options) {
  std::u16string text;
  const std::u16string ending = options.lf_only ? u"\n" : u"\r\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    text += Utf16(lines[i].key) + Utf16(options.separator) + Utf16(lines[i].value);
    // end_last_line matters for the last line alone; the others are always ended. With no lines
    // the file is just its two-byte mark.
    if (i + 1 < lines.size() || options.end_last_line) text += ending;
  }
  return StringsFileBytes(text);
}

namespace {
// `format` with its %s conversions replaced by `parts` in order.
std::string Substitute(std::string_view format, std::initializer_list<std::string_view> parts) {
  std::string out(format);
  size_t at = 0;
  for (std::string_view part : parts) {
    at = out.find("%s", at);
    // Surplus parts are dropped; with too few, the remaining %s stay in the text.
    if (at == std::string::npos) break;
    out.replace(at, 2, part);
    // Stepping over the inserted part keeps a %s inside it from being replaced by the next one.
    at += part.size();
  }
  return out;
}
}  // namespace

std::vector<std::string> StringsLanguages() {
  std::vector<std::string> names;
  for (const image::String* l : {&image::kStringsLanguageDefault, &image::kStringsLanguage3, &image::kStringsLanguage4,
                                 &image::kStringsLanguage5, &image::kStringsLanguage6}) {
    names.emplace_back(l->text);
  }
  return names;
}

std::string MainStringsFilePath(std::string_view language) {
  return Substitute(image::kStringsFilePathFormat.text, {language});
}

std::string PackStringsFileName(std::string_view language, int32_t pack_id) {
  // The parts must stand in the format's order, language before pack number. The number is made
  // text first because only %s is replaced.
  return Substitute(image::kStringsPackPathFormat.text, {"", language, std::to_string(pack_id)});
}

std::vector<StringsLine> SyntheticStrings(std::string_view language) {
  struct Words {
    const image::String* language;
    const char* play;
    const char* options;
    const char* quit;
  };
  // Each French line is at least two glyphs longer than the English one.
  static const Words kWords[] = {
      {&image::kStringsLanguageDefault, "Play", "Options", "Quit"},
      {&image::kStringsLanguage3, "Spielen", "Optionen", "Beenden"},
      {&image::kStringsLanguage4, "Jouer une partie", "Configuration", "Quitter le jeu"},
      {&image::kStringsLanguage5, "Jugar", "Opciones", "Salir"},
      {&image::kStringsLanguage6, "Gioca", "Opzioni", "Esci"},
  };
  // The default language's row stands unless a name matches exactly, case included.
  const Words* words = &kWords[0];
  for (const Words& w : kWords) {
    if (w.language->text == language) words = &w;
  }
  return {{"TITLE_PLAY", words->play}, {"TITLE_OPTIONS", words->options}, {"TITLE_QUIT", words->quit}};
}

std::vector<StringsLine> SyntheticMenuStrings(std::string_view language) {
  struct Words {
    const image::String* language;
    const char* entries[kSyntheticMenuEntries];
  };
  // The numbers one to twelve, in the letters the synthetic font has.
  static const Words kWords[] = {
      {&image::kStringsLanguageDefault,
       {"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten", "Eleven", "Twelve"}},
      {&image::kStringsLanguage3,
       {"Eins", "Zwei", "Drei", "Vier", "Fuenf", "Sechs", "Sieben", "Acht", "Neun", "Zehn", "Elf", "Zwoelf"}},
      {&image::kStringsLanguage4,
       {"Un", "Deux", "Trois", "Quatre", "Cinq", "Six", "Sept", "Huit", "Neuf", "Dix", "Onze", "Douze"}},
      {&image::kStringsLanguage5,
       {"Uno", "Dos", "Tres", "Cuatro", "Cinco", "Seis", "Siete", "Ocho", "Nueve", "Diez", "Once", "Doce"}},
      {&image::kStringsLanguage6,
       {"Uno", "Due", "Tre", "Quattro", "Cinque", "Sei", "Sette", "Otto", "Nove", "Dieci", "Undici", "Dodici"}},
  };
  const Words* words = &kWords[0];
  for (const Words& w : kWords) {
    if (w.language->text == language) words = &w;
  }
  std::vector<StringsLine> lines;
  // Each row needs kSyntheticMenuEntries words. If the constant grew without them, the missing
  // entries would be null pointers, from which no string can be made.
  for (int i = 0; i < kSyntheticMenuEntries; ++i) {
    lines.push_back({"MENU_ENTRY_" + std::to_string(i + 1), words->entries[i]});
  }
  return lines;
}

std::vector<StringsLine> SyntheticStringsFile(std::string_view language) {
  std::vector<StringsLine> lines = SyntheticStrings(language);
  // The loop keeps the temporary vector alive, so its lines can be moved out. Both lists fall back
  // to the default language alike, so an unknown name never mixes languages.
  for (StringsLine& line : SyntheticMenuStrings(language)) lines.push_back(std::move(line));
  return lines;
}

}  // namespace zt::tools
