// The remembered screen layouts: ui_layout.txt, one "key<TAB>id:side,..."
// line per screen, read from the replacement scripts' folder and from the
// user's cache folder; only the user's file is written.
#include <algorithm>
#include <charconv>
#include <fstream>
#include <istream>
#include <sstream>
#include <string>
#include <system_error>

#include "game/src/widescreen.h"
#include "game/src/widescreen_internal.h"
#include "runtime/rex/filesystem.h"

namespace ztr {
namespace widescreen {
namespace {

// A longer line (its CR aside) is skipped whole.
constexpr size_t kMaxLineBytes = 64 * 1024 + 1;

template <typename T>
bool ParseWhole(std::string_view text, T& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && !text.empty();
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
    int64_t side = 0;
    if (colon != std::string_view::npos && ParseWhole(pair.substr(0, colon), id) &&
        ParseWhole(pair.substr(colon + 1), side)) {
      signature.push_back({id, int32_t(std::clamp<int64_t>(side, -1, 1))});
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
