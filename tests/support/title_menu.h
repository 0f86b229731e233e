#pragma once
// The synthetic title screen's menu as its script lays it out, and where
// the text layout puts each glyph of one of its lines, computed from a
// face's metrics as the font writer wrote them. Shared by the headless and
// the windowed title tests.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/font_file_writer.h"

namespace zt::testing {

// Interface units (640 x 480): each line's left edge and top edge, the text
// size, and the dark band behind the lines.
inline constexpr float kTitleLineLeft = 180.0f;
inline constexpr float kTitleLineTops[] = {170.0f, 230.0f, 290.0f};
inline constexpr float kTitleTextSize = 36.0f;
inline constexpr float kTitleBandTop = 150.0f, kTitleBandBottom = 330.0f;

// A glyph of a line: its character and its left and right edges.
struct TitleGlyph {
  char c;
  float x0, x1;
};

// The glyphs of `text` drawn on one line from `left` at `size`, as the
// layout places them: the pen starts a cell padding to the left; each
// glyph sits at its offset and moves the pen by its offset and advance and
// by the kerning amount of the pair it starts; a space moves it by
// `space_factor` of the size. `size_scale` is the Font's glyph scale. A
// character the face lacks is left out.
inline std::vector<TitleGlyph> LayOutTitleLine(const tools::FontFaceSpec& face, const std::string& text, float left,
                                              float size, float space_factor, float size_scale) {
  std::map<uint32_t, int8_t> kerning;
  for (const tools::FontKerningSpec& k : face.kerning) kerning[uint32_t(k.first) << 16 | k.second] = k.amount;
  const float design = float(face.designSize);
  const float scale = size * size_scale / design;
  const float padding = size * float(face.cellPadding) / design;
  float pen = 0.0f - padding;
  std::vector<TitleGlyph> placed;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = uint8_t(text[i]);
    if (c == ' ') {
      pen = pen + size * space_factor;
      continue;
    }
    const auto g = std::find_if(face.glyphs.begin(), face.glyphs.end(),
                                [c](const tools::FontGlyphSpec& s) { return s.code == c; });
    if (g == face.glyphs.end()) continue;
    const float x = pen + float(g->offsetX) * scale;
    placed.push_back({char(c), left + x, left + x + float(g->cellWidth) * scale});
    pen = pen + float(int32_t(g->offsetX) + int32_t(g->advance)) * scale;
    const uint16_t next = i + 1 < text.size() ? uint8_t(text[i + 1]) : 0;
    const auto k = kerning.find(uint32_t(c) << 16 | next);
    if (k != kerning.end()) pen = pen + float(k->second) * scale;
  }
  return placed;
}

}  // namespace zt::testing
