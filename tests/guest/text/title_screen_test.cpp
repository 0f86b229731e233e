// The title screen's menu end to end on the synthetic game copy: from the
// script start-up (the strings file of the console's language, the font
// file) through interface frames and render passes into the recorder, the
// last frame draws the three menu lines as glyph quads on interface
// texture 0, each glyph's texture coordinates the atlas cell of its
// character and its corners where the layout puts them, on the dark band.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/gfx/recorder_backend.h"
#include "console/sys/system.h"
#include "game/guest/image_data_text.h"
#include "game/guest/ui/font_records.h"
#include "tests/guest/ui/ui_scenario_fixture.h"
#include "tests/support/title_menu.h"
#include "tools/font_file_writer.h"
#include "tools/strings_file_writer.h"

namespace zt::guest::testing {
namespace {

using namespace ui;

using zt::testing::kTitleBandBottom;
using zt::testing::kTitleBandTop;
using zt::testing::kTitleLineLeft;
using zt::testing::kTitleLineTops;
using zt::testing::kTitleTextSize;

// A quad as drawn: corners in interface units, texture coordinates of its
// top-left and bottom-right corners, its first corner's colour and whether
// it samples interface texture 0.
struct DrawnQuad {
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
  uint32_t argb;  // the first corner's colour, alpha first
  bool on_texture0;
};

class TitleScreenTest : public UiScenarioFixture {
 protected:
  TitleScreenTest() {
    std::string error;
    std::optional<tools::RasterisedFont> raster = tools::SyntheticFont(&error);
    EXPECT_TRUE(raster.has_value()) << error;
    if (raster) font = std::move(*raster);
  }
  ~TitleScreenTest() override { FLAG_console_language.set(saved_language); }

  // Starts the scripts with the console's language `language` and answers
  // the quads of a frame a second after the title started.
  std::vector<DrawnQuad> TitleQuads(int32_t language) {
    FLAG_console_language.set(language);
    StartToTitle();
    EXPECT_EQ(screen(), "screens/title.lua");
    for (int i = 0; i < 60; ++i) Frame();
    const console::RecordedFrame frame = Frame();

    const uint32_t texture0 = memory().Read<uint32_t>(image::Read(image::kUiResourceBundleGlobal));
    std::vector<DrawnQuad> quads;
    for (const console::RecordedDraw& d : frame.draws) {
      if (d.vertex_bytes.size() != 4 * sizeof(UiQuadVertex)) continue;
      const std::vector<float> f = VertexFloats(d);
      DrawnQuad q{f[0], f[1], f[16], f[17], f[4], f[5], f[20], f[21], 0, false};
      const uint8_t* colour = d.vertex_bytes.data() + offsetof(UiQuadVertex, colour);
      q.argb = uint32_t(colour[0]) << 24 | uint32_t(colour[1]) << 16 | uint32_t(colour[2]) << 8 | colour[3];
      const console::RecordedSampler* s = d.Sampler(0);
      q.on_texture0 = s != nullptr && s->texture.address == texture0;
      quads.push_back(q);
    }
    ExpectNoErrors();
    return quads;
  }

  const tools::FontFaceSpec& face() const { return font.faces.at(0); }

  // The character whose atlas cell a glyph quad samples, 0 for none. The
  // layout pulls each cell in by a texel's share (size - 1) / size.
  char CharacterOf(const DrawnQuad& q) const {
    const float tw = float(face().textureWidth), th = float(face().textureHeight);
    const float tw1 = float(face().textureWidth - 1), th1 = float(face().textureHeight - 1);
    auto near = [](float a, float b) { return std::fabs(a - b) < 1e-5f; };
    for (const tools::FontGlyphSpec& g : face().glyphs) {
      if (near(q.u0, g.u0 * tw1 / tw) && near(q.v0, g.v0 * th1 / th) && near(q.u1, g.u1 * tw1 / tw) &&
          near(q.v1, g.v1 * th1 / th)) {
        return char(g.code);
      }
    }
    return 0;
  }

  std::vector<zt::testing::TitleGlyph> LayOut(const std::string& text) const {
    const Font* live = memory().View<Font>(image::Read(image::kFont));
    return zt::testing::LayOutTitleLine(face(), text, kTitleLineLeft, kTitleTextSize,
                                        image::Read(memory(), image::kTextSpaceFactor), float(live->sizeScale));
  }

  // Checks that the glyph quads of the frame spell `lines`, one line per
  // top edge, each glyph at its place, and that each line's glyphs come
  // last first as the layout emits them.
  void ExpectLines(const std::vector<DrawnQuad>& quads, const std::vector<tools::StringsLine>& lines) {
    ASSERT_EQ(lines.size(), std::size(kTitleLineTops));
    for (size_t l = 0; l < lines.size(); ++l) {
      SCOPED_TRACE(lines[l].key + " = " + lines[l].value);
      const float top = kTitleLineTops[l];
      std::vector<DrawnQuad> glyphs;
      for (const DrawnQuad& q : quads) {
        if (std::fabs(q.y0 - top) < 0.01f && CharacterOf(q) != 0) glyphs.push_back(q);
      }
      // Emitted from the last glyph to the first.
      EXPECT_TRUE(std::is_sorted(glyphs.begin(), glyphs.end(),
                                 [](const DrawnQuad& a, const DrawnQuad& b) { return a.x0 > b.x0; }));
      std::reverse(glyphs.begin(), glyphs.end());

      std::string spelled, expected;
      for (const DrawnQuad& q : glyphs) spelled += CharacterOf(q);
      for (char c : lines[l].value) {
        if (c != ' ') expected += c;
      }
      EXPECT_EQ(spelled, expected);

      const std::vector<zt::testing::TitleGlyph> placed = LayOut(lines[l].value);
      ASSERT_EQ(glyphs.size(), placed.size());
      for (size_t i = 0; i < glyphs.size(); ++i) {
        const DrawnQuad& q = glyphs[i];
        SCOPED_TRACE(std::string("glyph ") + placed[i].c);
        EXPECT_NEAR(q.x0, placed[i].x0, 0.01f);
        EXPECT_NEAR(q.x1, placed[i].x1, 0.01f);
        EXPECT_NEAR(q.y1, top + kTitleTextSize, 0.01f);
        EXPECT_TRUE(q.on_texture0);
        EXPECT_EQ(q.argb, 0xFFFFFFFFu);  // white, opaque
      }
    }
  }

  // The dark band: full width from y 150 to 330, opaque, its texture
  // coordinates inside the atlas's white block.
  void ExpectBand(const std::vector<DrawnQuad>& quads) {
    const auto band = std::find_if(quads.begin(), quads.end(), [](const DrawnQuad& q) {
      return std::fabs(q.y0 - kTitleBandTop) < 0.01f && std::fabs(q.y1 - kTitleBandBottom) < 0.01f;
    });
    ASSERT_NE(band, quads.end());
    EXPECT_NEAR(band->x0, 0.0f, 0.01f);
    EXPECT_NEAR(band->x1, 640.0f, 0.01f);
    EXPECT_TRUE(band->on_texture0);
    EXPECT_EQ(band->argb >> 24, 0xFFu);
    EXPECT_LT(band->argb & 0xFFFFFF, 0x404040u);  // dark
    const float block_u = float(tools::kFontAtlasWhiteBlock) / float(face().textureWidth);
    const float block_v = float(tools::kFontAtlasWhiteBlock) / float(face().textureHeight);
    for (float u : {band->u0, band->u1}) EXPECT_TRUE(u > 0.0f && u < block_u) << u;
    for (float v : {band->v0, band->v1}) EXPECT_TRUE(v > 0.0f && v < block_v) << v;
    // The band comes before the lines, so that they show on it.
    const auto first_glyph =
        std::find_if(quads.begin(), quads.end(), [this](const DrawnQuad& q) { return CharacterOf(q) != 0; });
    EXPECT_LT(band, first_glyph);
  }

  tools::RasterisedFont font;
  const int32_t saved_language = FLAG_console_language.get();
};

TEST_F(TitleScreenTest, TheMenuLinesOfTheDefaultLanguageAreDrawnOnTheBand) {
  const std::vector<DrawnQuad> quads = TitleQuads(1);
  ExpectBand(quads);
  ExpectLines(quads, tools::SyntheticStrings(image::kStringsLanguageDefault.text));
  EXPECT_TRUE(capture.Contains("[text] strings file"));
}

TEST_F(TitleScreenTest, WithLanguage4TheMenuLinesAreThatLanguages) {
  const std::vector<DrawnQuad> quads = TitleQuads(4);
  ExpectLines(quads, tools::SyntheticStrings(image::kStringsLanguage4.text));
  // Every line is longer than the default language's.
  const std::vector<tools::StringsLine> main = tools::SyntheticStrings(image::kStringsLanguageDefault.text);
  const std::vector<tools::StringsLine> other = tools::SyntheticStrings(image::kStringsLanguage4.text);
  for (size_t i = 0; i < main.size(); ++i) EXPECT_GT(other[i].value.size(), main[i].value.size() + 1);
}

}  // namespace
}  // namespace zt::guest::testing
