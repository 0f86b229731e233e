/*
 * Joins tagged lines into one UTF-16 text, which StringsFileBytes turns into the file's bytes, and
 * supplies a sample page.
 */
#include "tools/text_lines_writer.h"

#include "tools/strings_file_writer.h"

namespace zt::tools {

std::vector<uint8_t> WriteTextLinesFile(std::span<const TextLinesLine> lines) {
  std::u16string text;
  for (const TextLinesLine& line : lines) {
    // Going through unsigned char keeps a tag above 0x7F from being sign-extended where char is
    // signed.
    text += char16_t(static_cast<unsigned char>(line.tag));
    text += Utf16(line.text) + u"\r\n";
  }
  return StringsFileBytes(text);
}

std::vector<TextLinesLine> SyntheticTextLines() {
  return {
      {'H', "A Night of Fireworks"},
      {'M', "Made for the evening sky over the old harbour"},
      {'M', "with music that carries every rocket home."},
      {'H', "Thanks"},
      {'M', "To everyone who kept the lights burning late."},
      {'T', "Press any button to return."},
  };
}

}  // namespace zt::tools
