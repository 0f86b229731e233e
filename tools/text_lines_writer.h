#pragma once
// Writes the game's text-lines file: lines as UTF-16 little-endian text
// that begins with U+FEFF, each line its tag letter (H heading, M body,
// T plain) and its text, ended with CR LF. Also the synthetic copy's lines.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zt::tools {

struct TextLinesLine {
  char tag;          // 'H', 'M', 'T' (any other character keeps the tag before)
  std::string text;  // UTF-8
};

std::vector<uint8_t> WriteTextLinesFile(std::span<const TextLinesLine> lines);

// The synthetic copy's page of credits-like lines, in our own words.
std::vector<TextLinesLine> SyntheticTextLines();

}  // namespace zt::tools
