// The remembered screen layouts: ui_layout.txt, one "key<TAB>id:side,..."
// line per screen, read from the replacement scripts' folder and from the
// user's cache folder; only the user's file is written.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <istream>
#include <sstream>
#include <string>

#include "game/src/widescreen.h"
#include "game/src/widescreen_internal.h"
#include "runtime/rex/filesystem.h"

namespace ztr {
namespace widescreen {
namespace {

// A longer line (its CR aside) is skipped whole.
constexpr size_t kMaxLineBytes = 64 * 1024 + 1;

// A decimal number at the start of `text`, as the C library reads one:
// blanks, an optional sign, then at least one digit; what follows the
// digits is ignored. The magnitude saturates at `limit` (at most 2^32).
bool ReadDecimal(std::string_view text, bool& negative, uint64_t& magnitude, uint64_t limit) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t digits = i;
  magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Below 2^32 ten times the magnitude cannot overflow.
    magnitude = std::min(limit, magnitude * 10 + uint64_t(text[i] - '0'));
  }
  return i > digits;
}

// An id: unsigned, so no minus sign, and within 32 bits.
bool ReadId(std::string_view text, uint32_t& id) {
  bool negative = false;
  uint64_t magnitude = 0;
  constexpr uint64_t kTooLarge = uint64_t(UINT32_MAX) + 1;
  if (!ReadDecimal(text, negative, magnitude, kTooLarge) || negative || magnitude == kTooLarge) return false;
  id = uint32_t(magnitude);
  return true;
}

// A side: any signed decimal, clamped to -1 .. 1.
bool ReadSide(std::string_view text, int32_t& side) {
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ReadDecimal(text, negative, magnitude, 1)) return false;
  side = negative ? -int32_t(magnitude) : int32_t(magnitude);
  return true;
}

void ParseLine(std::string_view line, LayoutMap& layouts) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  const size_t tab = line.find('\t');
  if (line.empty() || tab == std::string_view::npos) return;
  Signature signature;
  std::string_view rest = line.substr(tab + 1);
  while (true) {
    const size_t comma = rest.find(',');
    const std::string_view pair = rest.substr(0, comma);
    const size_t colon = pair.find(':');
    uint32_t id = 0;
    int32_t side = 0;
    if (colon != std::string_view::npos && ReadId(pair.substr(0, colon), id) && ReadSide(pair.substr(colon + 1), side)) {
      signature.push_back({id, side});
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (signature.empty() || layouts.size() >= kMaxKnownLayouts) return;
  layouts.insert_or_assign(std::string(line.substr(0, tab)), std::move(signature));
}

// Lines end at LF; each is read up to the bound.
void ReadLayoutStream(std::istream& in, LayoutMap& layouts) {
  std::string line;
  bool too_long = false;
  char buffer[4096];
  while (in) {
    in.read(buffer, sizeof buffer);
    const std::string_view chunk(buffer, size_t(in.gcount()));
    size_t start = 0;
    while (start < chunk.size()) {
      const size_t lf = chunk.find('\n', start);
      const std::string_view segment = chunk.substr(start, lf == std::string_view::npos ? lf : lf - start);
      if (!too_long) {
        if (line.size() + segment.size() > kMaxLineBytes) {
          too_long = true;
          line.clear();
        } else {
          line.append(segment);
        }
      }
      if (lf == std::string_view::npos) break;
      if (!too_long) ParseLine(line, layouts);
      line.clear();
      too_long = false;
      start = lf + 1;
    }
  }
  if (!too_long) ParseLine(line, layouts);
}

}  // namespace

void ParseLayoutText(std::string_view text, LayoutMap& layouts) {
  std::istringstream in{std::string(text)};
  ReadLayoutStream(in, layouts);
}

std::string FormatLayoutText(const LayoutMap& layouts) {
  std::string out;
  for (const auto& [key, signature] : layouts) {
    out += key;
    out += '\t';
    for (size_t i = 0; i < signature.size(); ++i) {
      if (i != 0) out += ',';
      out += std::to_string(signature[i].id);
      out += ':';
      out += std::to_string(signature[i].side);
    }
    out += "\r\n";
  }
  return out;
}

void ReadLayoutFileInto(const std::filesystem::path& path, LayoutMap& layouts) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  ReadLayoutStream(in, layouts);
}

}  // namespace widescreen

std::filesystem::path UiLayoutFilePath() {
  return rex::filesystem::GetUserFolder() / "zantorra" / "cache" / "ui_layout.txt";
}

}  // namespace ztr
