/*
 * Turns a TrueType file into font faces with a shared coverage atlas, and serialises faces into
 * the little-endian font file. RasteriseFont works in two passes: the first measures the glyphs
 * and assigns their cells, which settles the atlas height, and the second computes texture
 * coordinates and draws the ink. The faces it returns can go to WriteFontFile and the atlas to
 * FontAtlasTexture, which makes a bundle entry of it.
 */
#include "tools/font_file_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace zt::tools {
namespace {

constexpr uint32_t kNameBytes = 128;
constexpr uint32_t kAtlasWidth = 512;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void PutFloat(std::vector<uint8_t>& out, float f) { Put32(out, std::bit_cast<uint32_t>(f)); }
// Fills a fixed 128-byte field; a longer name is cut at 127 bytes so that a zero always ends it.
void PutName(std::vector<uint8_t>& out, const std::string& name) {
  std::vector<uint8_t> bytes(kNameBytes, 0);
  std::memcpy(bytes.data(), name.data(), std::min<size_t>(name.size(), kNameBytes - 1));
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// A glyph's cell in atlas texels before the atlas's height is known.
struct Cell {
  uint32_t x, y;
};

}  // namespace

// Writes the faces one after another with no offsets or padding between them, so a reader finds
// each face only by the counts before it. The overrides change just the stored counts: the glyphs
// and pairs actually written stay the same, which lets a caller produce a file whose counts do not
// match its contents.
std::vector<uint8_t> WriteFontFile(const std::vector<FontFaceSpec>& faces, std::optional<int32_t> faceCountOverride) {
  std::vector<uint8_t> out;
  Put32(out, 0);
  Put32(out, uint32_t(faceCountOverride.value_or(int32_t(faces.size()))));
  for (const FontFaceSpec& f : faces) {
    PutName(out, f.name);
    Put32(out, f.word);
    PutName(out, f.name);
    for (int32_t v : {f.textureWidth, f.textureHeight, f.glyphCountOverride.value_or(int32_t(f.glyphs.size())),
                      f.designSize, int32_t(f.cellPadding), f.tightSpacing}) {
      Put32(out, uint32_t(v));
    }
    PutFloat(out, f.wideOffset);
    PutFloat(out, f.wideScale);
    // A glyph record is 28 bytes: the code and a zero half-word, four floats, three 16-bit metrics
    // and another zero half-word.
    for (const FontGlyphSpec& g : f.glyphs) {
      Put16(out, g.code);
      Put16(out, 0);
      for (float uv : {g.u0, g.v0, g.u1, g.v1}) PutFloat(out, uv);
      for (int16_t v : {g.offsetX, g.cellWidth, g.advance}) Put16(out, uint16_t(v));
      Put16(out, 0);
    }
    Put32(out, uint32_t(f.kerningCountOverride.value_or(int32_t(f.kerning.size()))));
    for (const FontKerningSpec& k : f.kerning) {
      Put16(out, k.first);
      Put16(out, k.second);
      out.insert(out.end(), {uint8_t(k.amount), 0});
    }
  }
  return out;
}

std::optional<RasterisedFont> RasteriseFont(const std::string& ttf_path, const std::vector<RasterFaceSpec>& faces,
                                            std::string* error) {
  std::ifstream in(ttf_path, std::ios::binary);
  // The font info keeps pointing into this buffer, so it must live and stay unchanged until the
  // last glyph is drawn.
  std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  stbtt_fontinfo info;
  if (ttf.empty() || stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)) == 0) {
    if (error) *error = "cannot read the font file " + ttf_path;
    return std::nullopt;
  }
  RasterisedFont font;
  std::vector<std::vector<Cell>> cells(faces.size());
  // Cells are packed in rows below the white block, one empty texel
  // between rows; the cells' own borders keep them apart across a row.
  uint32_t x = 0, y = kFontAtlasWhiteBlock + kFontAtlasBorder, row_height = 0;
  for (size_t fi = 0; fi < faces.size(); ++fi) {
    const RasterFaceSpec& spec = faces[fi];
    const float scale = stbtt_ScaleForPixelHeight(&info, float(spec.designSize));
    FontFaceSpec face;
    face.name = spec.name;
    face.designSize = spec.designSize;
    face.cellPadding = kFontAtlasBorder;
    for (uint32_t code = spec.first; code <= spec.last; ++code) {
      const int g = stbtt_FindGlyphIndex(&info, int(code));
      int advance = 0, lsb = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      stbtt_GetGlyphHMetrics(&info, g, &advance, &lsb);
      stbtt_GetGlyphBitmapBox(&info, g, scale, scale, &x0, &y0, &x1, &y1);
      FontGlyphSpec glyph;
      glyph.code = uint16_t(code);
      // The cell is the ink box widened by the border on both sides. The advance is stored
      // relative to the offset, because the layout moves the pen by their sum. With a border of 1,
      // ink from 2 to 12 and an advance of 13 give offset 1, width 12 and stored advance 12, and 1
      // + 12 is 13 again.
      glyph.offsetX = int16_t(x0 - int(kFontAtlasBorder));
      glyph.cellWidth = int16_t(x1 - x0 + 2 * int(kFontAtlasBorder));
      glyph.advance = int16_t(std::lround(advance * scale) - glyph.offsetX);
      // A cell that would pass the right edge starts a new row. Rows are as high as the largest
      // design size in them, not as the ink, and a row may hold glyphs of two faces.
      if (x + uint32_t(glyph.cellWidth) > kAtlasWidth) {
        x = 0;
        y += row_height + kFontAtlasBorder;
        row_height = 0;
      }
      cells[fi].push_back({x, y});
      x += uint32_t(glyph.cellWidth);
      row_height = std::max(row_height, uint32_t(spec.designSize));
      face.glyphs.push_back(glyph);
    }
    // Tries each ordered pair of the range, so the cost grows with its square: 95 characters make
    // 9025 lookups. Amounts that round to zero or do not fit the file's signed byte are left out.
    for (uint32_t a = spec.first; a <= spec.last; ++a) {
      for (uint32_t b = spec.first; b <= spec.last; ++b) {
        const int k =
            stbtt_GetGlyphKernAdvance(&info, stbtt_FindGlyphIndex(&info, int(a)), stbtt_FindGlyphIndex(&info, int(b)));
        const long amount = std::lround(k * scale);
        if (amount != 0 && amount >= -128 && amount <= 127) {
          face.kerning.push_back({uint16_t(a), uint16_t(b), int8_t(amount)});
        }
      }
    }
    font.faces.push_back(std::move(face));
  }
  FontAtlas& atlas = font.atlas;
  atlas.width = kAtlasWidth;
  // The height is rounded up to a power of two: 300 used rows give 512. Texture coordinates divide
  // by it, so they have to wait for the second pass.
  atlas.height = std::bit_ceil(y + row_height);
  atlas.coverage.assign(size_t(atlas.width) * atlas.height, 0);
  for (uint32_t by = 0; by < kFontAtlasWhiteBlock; ++by) {
    std::fill_n(atlas.coverage.begin() + by * atlas.width, kFontAtlasWhiteBlock, uint8_t(0xFF));
  }
  const float w = float(atlas.width), h = float(atlas.height);
  for (size_t fi = 0; fi < faces.size(); ++fi) {
    // The scale must be the same as in the first pass, or the bitmaps would not match the cells
    // measured there.
    const float scale = stbtt_ScaleForPixelHeight(&info, float(faces[fi].designSize));
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    const int baseline = int(std::lround(ascent * scale));
    FontFaceSpec& face = font.faces[fi];
    face.textureWidth = int32_t(atlas.width);
    face.textureHeight = int32_t(atlas.height);
    for (size_t gi = 0; gi < face.glyphs.size(); ++gi) {
      FontGlyphSpec& glyph = face.glyphs[gi];
      const Cell cell = cells[fi][gi];
      glyph.u0 = float(cell.x) / w;
      glyph.v0 = float(cell.y) / h;
      glyph.u1 = float(cell.x + uint32_t(glyph.cellWidth)) / w;
      glyph.v1 = float(cell.y + uint32_t(face.designSize)) / h;
      int bw = 0, bh = 0, bx = 0, by = 0;
      // A glyph without ink, such as the space, gives an empty bitmap, and the loops below do not
      // run for it.
      unsigned char* bitmap = stbtt_GetCodepointBitmap(&info, scale, scale, glyph.code, &bw, &bh, &bx, &by);
      // The ink, clipped to the cell's rows (the line's height).
      for (int r = 0; r < bh; ++r) {
        // The bitmap's top is relative to the baseline and negative above it: with the baseline at
        // 30 and a top of -23, the first ink row is cell row 7.
        const int row = baseline + by + r;
        if (row < 0 || row >= face.designSize) continue;
        for (int c = 0; c < bw && kFontAtlasBorder + uint32_t(c) < uint32_t(glyph.cellWidth); ++c) {
          atlas.coverage[size_t(cell.y + uint32_t(row)) * atlas.width + cell.x + kFontAtlasBorder + uint32_t(c)] =
              bitmap[r * bw + c];
        }
      }
      stbtt_FreeBitmap(bitmap, nullptr);
    }
  }
  return font;
}

// Type and format keep BundleEntry's defaults, so the texels have to be four bytes each.
BundleEntry FontAtlasTexture(const FontAtlas& atlas, const std::string& name) {
  BundleEntry e;
  e.name = name;
  e.width = atlas.width;
  e.height = atlas.height;
  e.texels.reserve(atlas.coverage.size() * 4);
  // Each texel is a big-endian A, R, G, B word: white, the coverage in alpha.
  for (uint8_t a : atlas.coverage) e.texels.insert(e.texels.end(), {a, 0xFF, 0xFF, 0xFF});
  return e;
}

// One face of design size 32 with the 95 printable ASCII characters; the result is empty, with
// error set, when the font file cannot be read.
std::optional<RasterisedFont> SyntheticFont(std::string* error) {
  return RasteriseFont(kSyntheticFontFile, {{"DejaVu Sans", 32, 0x20, 0x7E}}, error);
}

}  // namespace zt::tools
