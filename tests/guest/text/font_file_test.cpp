// The font data file: its loader, the faces' glyph and kerning maps, the
// Font's construction and destruction, and the fixture writer's DejaVu face.
#include "game/guest/ui/font_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "game/guest/image_data.h"
#include "game/guest/image_data_text_font.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "tests/guest/data_fixture.h"
#include "tools/font_file_writer.h"

namespace zt::guest::testing {
namespace {

using tools::FontFaceSpec;
using tools::FontGlyphSpec;
using tools::FontKerningSpec;

// Builds font files from face specs, writes them into the game folder, loads them into the image's
// Font and looks the results up in guest memory. The fixture's constructor runs the static
// initialiser before a test can load. The tests then reach the records through FindFontGlyph and
// FindFontKerning, or turn to the log and the damaged-disc error for files that are cut or carry
// false counts. Glyphs made here share one texture rectangle and differ only in code, offset, cell
// width and advance.
FontGlyphSpec Glyph(uint16_t code, int16_t offset_x, int16_t cell_width, int16_t advance) {
  return {code, 0.25f, 0.5f, 0.75f, 1.0f, offset_x, cell_width, advance};
}

// A hand-made face: A, B and V, and the pair (A, V) of -3.
FontFaceSpec HandFace(const std::string& name) {
  FontFaceSpec f;
  f.name = name;
  // Four different bytes, so a word read in the wrong byte order cannot compare equal.
  f.word = 0x01020304;
  f.textureWidth = 256;
  f.textureHeight = 128;
  f.designSize = 32;
  f.cellPadding = 1;
  f.tightSpacing = 2;
  f.wideOffset = 0.125f;
  f.wideScale = 1.5f;
  f.glyphs = {Glyph('A', 1, 20, 18), Glyph('B', 2, 18, 17), Glyph('V', -1, 21, 20)};
  f.kerning = {{'A', 'V', -3}};
  return f;
}

class FontFileTest : public DataTest {
 protected:
  FontFileTest() { ui::TextObjectsStaticInit(ctx(), font()); }

  uint32_t font() const { return image::Read(image::kFont); }
  ui::Font* F() const { return memory().View<ui::Font>(font()); }
  ui::FontFace* Face(uint32_t i) const { return memory().View<ui::FontFace>(ui::FontFaceAddress(font(), i)); }
  uint32_t FaceAt(uint32_t i) const { return ui::FontFaceAddress(font(), i); }

  void WriteFont(const std::vector<uint8_t>& bytes) {
    const std::string path(image::kFontFileName.text);
    WriteGameFile(path.substr(path.find('\\') + 1), std::string(bytes.begin(), bytes.end()));
  }
  void Load() { ui::LoadFontFile(ctx(), font(), image::kFontFileName.address); }
  // face_count replaces the count written to the file without changing the faces in it, which
  // makes a file that contradicts itself; left out, the count is the true one.
  void Load(const std::vector<FontFaceSpec>& faces, std::optional<int32_t> face_count = std::nullopt) {
    WriteFont(tools::WriteFontFile(faces, face_count));
    Load();
  }
  const ui::FontGlyph* FindGlyph(uint32_t face, uint32_t code) const {
    const uint32_t at = ui::FindFontGlyph(memory(), face, code);
    return at != 0 ? memory().View<ui::FontGlyph>(at) : nullptr;
  }
};

TEST_F(FontFileTest, AFileOfNoFacesSetsTheDefaultLineSpacingOnly) {
  Load({});
  EXPECT_EQ(F()->faceCount, 0);
  EXPECT_EQ(float(F()->defaultLineSpacing), image::Read(memory(), image::kFontDefaultLineSpacing));
  for (uint32_t i = 0; i < ui::kFontFaceCapacity; ++i) {
    EXPECT_EQ(uint32_t(Face(i)->glyphMap.size), 0u);
    EXPECT_EQ(uint32_t(Face(i)->glyphs), 0u);
  }
}

TEST_F(FontFileTest, ReadsEveryFieldOfAFaceAndMapsItsRecords) {
  // With the empty face first, the second is read right only if the reader steps exactly 296 bytes
  // past the 8-byte header, to offset 304.
  FontFaceSpec empty = HandFace("empty");
  empty.glyphs.clear();
  empty.kerning.clear();
  const std::vector<uint8_t> one = tools::WriteFontFile({empty});
  ASSERT_EQ(one.size(), 8u + 296u) << "a face of no glyphs and no pairs is 296 bytes";

  rex::RegisterLogCategory("core");
  rex::LogCapture capture;
  Load({empty, HandFace("hand")});
  EXPECT_EQ(F()->faceCount, 2);
  EXPECT_TRUE(capture.Contains("[text] font file game:\\ui\\font.fnt: 2 faces, 3 glyphs"));

  const ui::FontFace* e = Face(0);
  EXPECT_STREQ(e->faceName, "empty");
  EXPECT_EQ(uint32_t(e->glyphs), 0u);
  EXPECT_EQ(uint32_t(e->kerningPairs), 0u);
  EXPECT_EQ(uint32_t(e->glyphMap.size), 0u);
  EXPECT_EQ(uint32_t(e->kerningMap.size), 0u);
  EXPECT_EQ(FindGlyph(FaceAt(0), 'A'), nullptr);

  // The second face starts right after the first's 296 bytes.
  const ui::FontFace* h = Face(1);
  EXPECT_STREQ(h->faceName, "hand");
  EXPECT_EQ(uint32_t(h->fileWord), 0x01020304u);
  EXPECT_EQ(int32_t(h->textureWidth), 256);
  EXPECT_EQ(int32_t(h->textureHeight), 128);
  EXPECT_EQ(int32_t(h->glyphCount), 3);
  EXPECT_EQ(int32_t(h->designSize), 32);
  EXPECT_EQ(uint32_t(h->cellPadding), 1u);
  EXPECT_EQ(int32_t(h->tightSpacing), 2);
  EXPECT_EQ(float(h->wideOffset), 0.125f);
  EXPECT_EQ(float(h->wideScale), 1.5f);
  EXPECT_EQ(int32_t(h->kerningCount), 1);
  const ui::FontGlyph* v = FindGlyph(FaceAt(1), 'V');
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(uint16_t(v->code), 'V');
  EXPECT_EQ(float(v->u0), 0.25f);
  EXPECT_EQ(float(v->v0), 0.5f);
  EXPECT_EQ(float(v->u1), 0.75f);
  EXPECT_EQ(float(v->v1), 1.0f);
  EXPECT_EQ(int16_t(v->offsetX), -1);
  EXPECT_EQ(int16_t(v->cellWidth), 21);
  EXPECT_EQ(int16_t(v->advance), 20);
  // The array holds the file's records in console order too.
  const ui::FontGlyph* first = memory().View<ui::FontGlyph>(h->glyphs);
  EXPECT_EQ(uint16_t(first->code), 'A');
  EXPECT_EQ(int16_t(first->advance), 18);
  EXPECT_EQ(ui::FindFontKerning(memory(), FaceAt(1), ui::KerningKey('A', 'V')), -3.0f);
  // A pair is ordered, and one without a record answers 0, the same as no kerning.
  EXPECT_EQ(ui::FindFontKerning(memory(), FaceAt(1), ui::KerningKey('V', 'A')), 0.0f);
  EXPECT_EQ(FindGlyph(FaceAt(1), 'Z'), nullptr);
}

TEST_F(FontFileTest, MapKeysAndRepeatedRecords) {
  FontFaceSpec f = HandFace("keys");
  // 0x4100 is 'A' (0x0041) with its bytes exchanged, so a key built in the wrong byte order would
  // find the other glyph. Three records hold two codes, hence the map size of 2.
  f.glyphs = {Glyph(0x4100, 1, 2, 3), Glyph('A', 1, 10, 10), Glyph('A', 4, 11, 12)};
  // The first value of 5 must give way to 0xF6, which as a signed byte is 246 - 256 = -10. The
  // last pair has the key 0x41000041.
  f.kerning = {{'A', 'V', 5}, {'A', 'V', int8_t(0xF6)}, {0x4100, 'A', 7}};
  Load({f});
  // The glyph key is the code zero-extended; the pair's (first << 16) | second.
  EXPECT_EQ(ui::KerningKey('A', 'V'), 0x00410056u);
  ASSERT_NE(FindGlyph(FaceAt(0), 0x00004100), nullptr);
  EXPECT_EQ(int16_t(FindGlyph(FaceAt(0), 0x00004100)->advance), 3);
  EXPECT_EQ(FindGlyph(FaceAt(0), 0x41000000), nullptr);
  // The later record of a code or pair wins; 0xF6 is -10.
  EXPECT_EQ(int16_t(FindGlyph(FaceAt(0), 'A')->advance), 12);
  EXPECT_EQ(uint32_t(Face(0)->glyphMap.size), 2u);
  EXPECT_EQ(ui::FindFontKerning(memory(), FaceAt(0), 0x00410056), -10.0f);
  EXPECT_EQ(ui::FindFontKerning(memory(), FaceAt(0), ui::KerningKey(0x4100, 'A')), 7.0f);
  EXPECT_EQ(uint32_t(Face(0)->kerningMap.size), 2u);
}

TEST_F(FontFileTest, ManyGlyphsGrowTheMapAndStayFound) {
  FontFaceSpec f = HandFace("many");
  f.glyphs.clear();
  // Codes run from 32 to 331 and each advance equals its code, so a record lost or mixed up while
  // the map grows shows at once.
  for (uint16_t code = 0x20; code < 0x20 + 300; ++code) f.glyphs.push_back(Glyph(code, 0, 1, int16_t(code)));
  Load({f});
  EXPECT_EQ(uint32_t(Face(0)->glyphMap.size), 300u);
  for (uint16_t code = 0x20; code < 0x20 + 300; ++code) {
    const ui::FontGlyph* g = FindGlyph(FaceAt(0), code);
    ASSERT_NE(g, nullptr) << code;
    EXPECT_EQ(int16_t(g->advance), int16_t(code));
  }
}

TEST_F(FontFileTest, ReadsTwelveFacesOfThirteen) {
  std::vector<FontFaceSpec> faces;
  for (int i = 0; i < 13; ++i) faces.push_back(HandFace("face " + std::to_string(i)));
  Load(faces);
  // The Font has room for 12 faces; the thirteenth in the file is dropped without an error.
  EXPECT_EQ(F()->faceCount, 12);
  EXPECT_STREQ(Face(11)->faceName, "face 11");
  EXPECT_NE(FindGlyph(FaceAt(11), 'B'), nullptr);
  // Nothing is written past the last face.
  EXPECT_EQ(memory().Read<uint64_t>(FaceAt(11) + sizeof(ui::FontFace)), 0u);
}

TEST_F(FontFileTest, ANegativeFaceCountReadsNoFace) {
  // The file does hold a face; the count of -1 alone keeps it from being read, and the load still
  // ends normally by setting the line spacing.
  Load({HandFace("x")}, -1);
  EXPECT_EQ(uint32_t(Face(0)->glyphMap.size), 0u);
  EXPECT_EQ(Face(0)->faceName[0], 0);
  EXPECT_EQ(float(F()->defaultLineSpacing), image::Read(memory(), image::kFontDefaultLineSpacing));
}

TEST_F(FontFileTest, NegativeOrOverlongCountsAreADamagedFile) {
  struct Case {
    const char* name;
    std::optional<int32_t> glyphs, pairs;
    const char* reason;
  };
  // The face really holds 3 glyphs and 1 pair, so 4 and 2 are each one too many. The huge count
  // times the record size does not fit 32 bits, so a bounds test in that width could wrap and
  // pass. An empty optional leaves the true count.
  const Case cases[] = {
      {"negative glyph count", -1, std::nullopt, "a record count of -1 at offset "},
      {"glyph records past the end", 4, std::nullopt, "4 records of "},
      {"a huge glyph count", 0x7FFFFFFF, std::nullopt, "2147483647 records of "},
      {"negative kerning count", std::nullopt, -5, "a record count of -5 at offset "},
      {"kerning records past the end", std::nullopt, 2, "2 records of "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontFaceSpec f = HandFace("bad");
    f.glyphCountOverride = c.glyphs;
    f.kerningCountOverride = c.pairs;
    WriteFont(tools::WriteFontFile({f}));
    // Taken after the file is written, so the difference is what the failed load itself leaves on
    // the guest heap.
    const uint64_t blocks = memory().heap().live_blocks();
    ExpectFatalNaming([&] { Load(); }, std::string("game:\\ui\\font.fnt is refused by the font reader: ") + c.reason);
    // Only the file record's path stays behind with the error; no array is
    // made for a damaged glyph count.
    if (c.glyphs) {
      EXPECT_EQ(memory().heap().live_blocks(), blocks + 1);
    }
  }
}

// A font cut short reads as faces without glyphs: no stop, but a warning
// that names it, since no text can be drawn with it.
TEST_F(FontFileTest, AFontThatGivesNoGlyphsIsWarnedOf) {
  rex::RegisterLogCategory("core");
  const std::vector<uint8_t> whole = tools::WriteFontFile({HandFace("cut")});
  // 100 bytes are the 8-byte header and 92 of the face's 296 fixed bytes: the face count is there,
  // the glyph records are not. Unlike a false record count, this is no fatal error.
  WriteFont(std::vector<uint8_t>(whole.begin(), whole.begin() + 100));
  rex::LogCapture capture;
  Load();
  EXPECT_EQ(dirty_disc.load(), 0);
  EXPECT_TRUE(capture.Contains("[text] font file game:\\ui\\font.fnt: 1 faces, 0 glyphs"));
  EXPECT_TRUE(capture.Contains("[text] font file game:\\ui\\font.fnt gives no glyphs: no text can be drawn with it"));
  // A new capture, as the first still holds the warning about the cut font.
  rex::LogCapture sound;
  Load({HandFace("whole")});
  EXPECT_FALSE(sound.Contains("gives no glyphs"));
}

TEST_F(FontFileTest, ConstructionAndDestruction) {
  const uint8_t first_colour[4] = {0xDA, 0xFD, 0xFE, 0xED};
  // Compared as raw bytes, so this fixes the order of the four in guest memory too.
  EXPECT_EQ(std::memcmp(F()->baseColour[0], first_colour, 4), 0);
  EXPECT_EQ(std::memcmp(F()->textColour[0], first_colour, 4), 0);
  for (const ui::TextLayoutNode& node : F()->layoutNodes) ASSERT_EQ(std::memcmp(node.colours[0], first_colour, 4), 0);
  EXPECT_EQ(F()->glyphTexture.control, 0);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(float(F()->transform.m[r][c]), r == c ? 1.0f : 0.0f) << r << c;
  }
  EXPECT_EQ(uint32_t(F()->styleRecords), 0u);
  EXPECT_EQ(uint32_t(F()->nodeList.count), 0u);

  // Destruction frees the maps of every face and the style records; the
  // glyph and kerning arrays stay.
  const uint64_t before = memory().heap().live_blocks();
  Load({HandFace("a"), HandFace("b")});
  const uint32_t glyphs = Face(0)->glyphs;
  // The field starts at 0, so a block is put there to give the destruction something to free.
  F()->styleRecords = Block(64);
  ui::TextTablesDestroy(ctx(), font());
  // Two faces with a glyph array and a kerning array each make 4. The style block was allocated
  // after the first count, so it would be a fifth if it were kept.
  EXPECT_EQ(memory().heap().live_blocks(), before + 4) << "the two faces' glyph and kerning arrays";
  EXPECT_EQ(uint32_t(F()->styleRecords), 0u);
  EXPECT_EQ(uint32_t(Face(0)->glyphMap.buckets), 0u);
  EXPECT_EQ(uint32_t(Face(1)->kerningMap.size), 0u);
  EXPECT_EQ(uint32_t(Face(0)->glyphs), glyphs);
  // A lookup in a destroyed map has to answer "not found", with no buckets left to search.
  EXPECT_EQ(FindGlyph(FaceAt(0), 'A'), nullptr);
}

TEST_F(FontFileTest, TheWritersDejaVuFaceLoadsWithItsCellsInTheAtlas) {
  std::string error;
  const std::optional<tools::RasterisedFont> dejavu = tools::SyntheticFont(&error);
  ASSERT_TRUE(dejavu) << error;
  const tools::FontAtlas& atlas = dejavu->atlas;
  // The white block for plain quads.
  for (uint32_t y = 0; y < tools::kFontAtlasWhiteBlock; ++y) {
    for (uint32_t x = 0; x < tools::kFontAtlasWhiteBlock; ++x) EXPECT_EQ(atlas.At(x, y), 0xFF);
  }
  Load(dejavu->faces);
  ASSERT_EQ(F()->faceCount, 1);
  const ui::FontFace* face = Face(0);
  // 0x7E - 0x20 + 1 is 95, the printable ASCII codes.
  EXPECT_EQ(int32_t(face->glyphCount), 0x7E - 0x20 + 1);
  EXPECT_EQ(int32_t(face->designSize), 32);
  EXPECT_EQ(uint32_t(face->textureWidth), atlas.width);
  EXPECT_EQ(uint32_t(face->textureHeight), atlas.height);
  EXPECT_GT(int32_t(face->kerningCount), 0) << "DejaVu Sans kerns some pairs";
  for (uint32_t code = 0x20; code <= 0x7E; ++code) {
    SCOPED_TRACE(code);
    const ui::FontGlyph* g = FindGlyph(FaceAt(0), code);
    ASSERT_NE(g, nullptr);
    const float w = float(atlas.width), h = float(atlas.height);
    // Texture coordinates are fractions of the atlas; adding 0.5 before the cut to an integer
    // gives the nearest texel, so 6.9999 becomes 7 and not 6.
    const uint32_t x0 = uint32_t(g->u0 * w + 0.5f), y0 = uint32_t(g->v0 * h + 0.5f);
    const uint32_t x1 = uint32_t(g->u1 * w + 0.5f), y1 = uint32_t(g->v1 * h + 0.5f);
    ASSERT_LE(x1, atlas.width);
    ASSERT_LE(y1, atlas.height);
    EXPECT_EQ(int32_t(x1 - x0), int32_t(g->cellWidth));
    EXPECT_EQ(int32_t(y1 - y0), 32);
    EXPECT_GE(y0, tools::kFontAtlasWhiteBlock) << "cells lie below the white block";
    EXPECT_GT(int32_t(g->offsetX) + int32_t(g->advance), 0);
    // ink counts the texels above half level, border sums the first and last column of the cell.
    // Empty side columns keep a filtered sample at the cell's edge from picking up a neighbour's
    // ink.
    uint32_t ink = 0, border = 0;
    for (uint32_t y = y0; y < y1; ++y) {
      for (uint32_t x = x0; x < x1; ++x) {
        ink += atlas.At(x, y) > 128;
        if (x == x0 || x == x1 - 1) border += atlas.At(x, y);
      }
    }
    EXPECT_EQ(border, 0u) << "a texel of border either side";
    if (code != ' ') {
      EXPECT_GT(ink, 0u);
    }
  }
}

TEST_F(FontFileTest, AMissingFontFileIsNamed) {
  std::string error;
  // The writer's own failure comes back as an empty result and an error text, not as the
  // damaged-disc error.
  EXPECT_FALSE(tools::RasteriseFont("/nonexistent/none.ttf", {{"x", 32, 0x20, 0x7E}}, &error));
  EXPECT_NE(error.find("/nonexistent/none.ttf"), std::string::npos) << error;
}

}  // namespace
}  // namespace zt::guest::testing
