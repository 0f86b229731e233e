#pragma once
// Writes font data files as the game's loader reads them (little-endian;
// per face a 296-byte block plus 28 bytes a glyph and 6 a kerning pair),
// from explicit metrics or from a TrueType font rasterised into one atlas.
// The atlas is white with the coverage in alpha, so that a glyph quad shows
// its vertex colour; a 4 x 4 block of opaque white texels at its top-left
// corner serves quads that want a plain colour.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/bundle_writer.h"

namespace zt::tools {

struct FontGlyphSpec {
  uint16_t code = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // the cell's rectangle in the atlas, 0..1
  int16_t offsetX = 0;                   // design pixels from the pen to the cell's left edge
  int16_t cellWidth = 0;                 // the cell's width in design pixels
  int16_t advance = 0;                   // design pixels the pen moves beyond offsetX
};

struct FontKerningSpec {
  uint16_t first = 0, second = 0;
  int8_t amount = 0;  // design pixels
};

struct FontFaceSpec {
  std::string name;
  uint32_t word = 0;  // the word after the name, kept by the loader
  int32_t textureWidth = 0, textureHeight = 0;
  int32_t designSize = 0;
  uint32_t cellPadding = 0;
  int32_t tightSpacing = 0;
  float wideOffset = 0, wideScale = 0;
  std::vector<FontGlyphSpec> glyphs;
  std::vector<FontKerningSpec> kerning;
  // Written in place of the glyph and kerning counts when set (damaged files).
  std::optional<int32_t> glyphCountOverride, kerningCountOverride;
};

// The file's bytes; `faceCountOverride` writes another face count.
std::vector<uint8_t> WriteFontFile(const std::vector<FontFaceSpec>& faces,
                                   std::optional<int32_t> faceCountOverride = std::nullopt);

// One face to rasterise: a design size in pixels over the codes first..last.
struct RasterFaceSpec {
  std::string name;
  int32_t designSize = 32;
  uint16_t first = 0x20, last = 0x7E;
};

// The atlas's coverage, one byte a texel, row after row.
struct FontAtlas {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> coverage;
  uint8_t At(uint32_t x, uint32_t y) const { return coverage[size_t(y) * width + x]; }
};
inline constexpr uint32_t kFontAtlasWhiteBlock = 4;  // texels on a side, at (0, 0)
// Empty texels around each glyph in its cell (the faces' cellPadding).
inline constexpr uint32_t kFontAtlasBorder = 1;

struct RasterisedFont {
  std::vector<FontFaceSpec> faces;  // their texture size is the atlas's
  FontAtlas atlas;
};

// Rasterises the TrueType font file at `ttf_path`; nullopt with `error`
// naming the file when it cannot be read or is no font.
std::optional<RasterisedFont> RasteriseFont(const std::string& ttf_path, const std::vector<RasterFaceSpec>& faces,
                                            std::string* error);
// The atlas as a bundle texture named `name` (A8R8G8B8 texels, white).
BundleEntry FontAtlasTexture(const FontAtlas& atlas, const std::string& name);

// The synthetic game copy's font: DejaVu Sans at design size 32 over
// U+0020..U+007E.
inline constexpr char kSyntheticFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::optional<RasterisedFont> SyntheticFont(std::string* error);

}  // namespace zt::tools
