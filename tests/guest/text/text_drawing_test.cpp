// Drawing and measuring texts: handles, alignment, boxes, the aligned
// lines, the measures and the reset after each draw.
#include "game/guest/core/first_notice.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_text_strings.h"
#include "game/guest/ui/strings_file.h"
#include "runtime/rex/logging.h"
#include "tests/guest/core_fixture.h"
#include "tests/guest/text/text_fixture.h"

namespace zt::guest::testing {
namespace {

class TextDrawingTest : public TextFixture<CoreTest> {
protected:
  TextDrawingTest() {
    colours_ = Block(16);
    memory().WriteBytes(colours_, kStartColour, 16);
    texture_words_ = Block(16);
    memory().Write<uint8_t>(texture_words_, 0x29);
  }
  // The text in prepared slot 0: handle -1.
  int32_t Prepared(const std::u16string &text) {
    const uint32_t at = Wide(text);
    memory().WriteBytes(font(),
                        memory().Translate(at, uint32_t(text.size() + 1) * 2),
                        uint32_t(text.size() + 1) * 2);
    return -1;
  }
  void Draw(int32_t handle, int32_t alignment, float box) {
    CallEntry<&ui::DrawText>(ctx(), image::kDrawTextEntry, font(), colours_,
                             handle, alignment, 0, 0u, 0u, 0x77u,
                             texture_words_, kSize, box, kSpacing);
  }
  uint32_t colours_ = 0;
  uint32_t texture_words_ = 0;
};

TEST_F(TextDrawingTest, RightAlignedWithoutBoxEndsAtTheOrigin) {
  Draw(Prepared(u"AB"), ui::kAlignRight, 0.0f);
  EXPECT_FLOAT_EQ(F()->originX, -38.0f);
  EXPECT_EQ(Xs(), (std::vector<float>{-37.0f, -17.0f}));
  EXPECT_EQ(uint32_t(F()->lineCount), 0u);
  // What DrawText took from its arguments, the texture words from the
  // first stack slot.
  EXPECT_EQ(uint32_t(F()->callerWord), 0x77u);
  EXPECT_EQ(F()->glyphTexture.control, 0x29);
  EXPECT_EQ(uint32_t(Quads()->count), 2u);
}

TEST_F(TextDrawingTest, CentredTextThatFitsUsesTheCentringFactor) {
  image::Lay(memory(), image::kDrawTextCentring, -0.5f);
  Draw(Prepared(u"AB"), ui::kAlignCentre, 100.0f);
  EXPECT_EQ(Xs(), (std::vector<float>{-18.0f, 2.0f}));
}

TEST_F(TextDrawingTest, TextWiderThanItsBox) {
  // Left-aligned: one wrapping layout; the break space is not drawn.
  Draw(Prepared(u"AB AB"), ui::kAlignLeft, 50.0f);
  std::vector<ui::TextLayoutNode> nodes = Nodes();
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_FLOAT_EQ(nodes[2].x, 1.0f);
  EXPECT_FLOAT_EQ(nodes[2].y, 40.0f);

  // Centred: line by line, each centred on its own width (38 and 19).
  memory().View<ui::UiQuadList>(quad_list())->count = 0;
  F()->lineCount = 0;
  Draw(Prepared(u"AB A"), ui::kAlignCentre, 40.0f);
  EXPECT_EQ(uint32_t(Quads()->count), 3u);
  EXPECT_EQ(uint32_t(F()->lineCount), 2u);
  nodes = Nodes(); // the last line's
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_FLOAT_EQ(nodes[0].x, -9.5f + 1.0f);
  EXPECT_FLOAT_EQ(nodes[0].y, 40.0f);
  EXPECT_FLOAT_EQ(F()->originX, 0.0f);
  // Right-aligned lines end at the origin.
  F()->lineCount = 0;
  Draw(Prepared(u"AB AB"), ui::kAlignRight, 40.0f);
  nodes = Nodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_FLOAT_EQ(nodes[0].x, -37.0f);
}

TEST_F(TextDrawingTest, AlignedLinesStopAtAFullLineAndAtTheTextsEnd) {
  // 300 units without a break candidate: the line fills and nothing is drawn.
  Draw(Prepared(std::u16string(300, u'A')), ui::kAlignCentre, 40.0f);
  EXPECT_EQ(uint32_t(Quads()->count), 0u);
  // A code cut by the text's end: the line so far is drawn.
  memory().View<ui::UiQuadList>(quad_list())->count = 0;
  Draw(Prepared(u"AB AB ~~/t"), ui::kAlignCentre, 40.0f);
  EXPECT_EQ(uint32_t(Quads()->count), 4u);
}

TEST_F(TextDrawingTest, DrawResetsTheFontAndANullTextDrawsNothing) {
  F()->charLimit = 1;
  Draw(Prepared(u"AB"), ui::kAlignLeft, 0.0f);
  EXPECT_EQ(Xs().size(), 1u);
  EXPECT_EQ(int32_t(F()->charLimit), -1);
  // A pool entry that was cleared: nothing drawn, reset all the same.
  auto *pool =
      memory().View<ui::StringPoolRecord>(image::Read(image::kStringPool));
  pool->count = 3;
  pool->texts[2] = 0;
  memory().View<ui::UiQuadList>(quad_list())->count = 0;
  F()->charLimit = 1;
  Draw(2, ui::kAlignLeft, 0.0f);
  EXPECT_EQ(uint32_t(Quads()->count), 0u);
  EXPECT_EQ(int32_t(F()->charLimit), -1);
}

TEST_F(TextDrawingTest, Measures) {
  auto *pool =
      memory().View<ui::StringPoolRecord>(image::Read(image::kStringPool));
  pool->count = 6;
  pool->texts[5] = Wide(u"ABAB");
  Prepared(u"AB");
  EXPECT_FLOAT_EQ(ui::DrawTextVariantB(ctx(), font(), -1, 0, kSize, kSpacing),
                  38.0f);
  EXPECT_FLOAT_EQ(ui::DrawTextVariantB(ctx(), font(), 5, 0, kSize, kSpacing),
                  76.0f);
  EXPECT_FLOAT_EQ(
      ui::DrawTextVariantA(ctx(), font(), Wide(u"A"), 0, kSize, kSpacing),
      19.0f);
  EXPECT_FLOAT_EQ(
      ui::DrawTextVariantC(ctx(), font(), 5, 0, kSize, 0.0f, kSpacing), 1.0f);
  Prepared(u"A~~nn~~B~~nn~~C");
  EXPECT_FLOAT_EQ(
      ui::DrawTextVariantC(ctx(), font(), -1, 0, kSize, 0.0f, kSpacing), 3.0f);
  Prepared(u"AB AB AB");
  EXPECT_FLOAT_EQ(
      ui::DrawTextVariantC(ctx(), font(), -1, 0, kSize, 50.0f, kSpacing), 3.0f);
  // The measures leave the Font's per-call state as it was.
  EXPECT_EQ(uint32_t(Quads()->count), 0u);
}

TEST_F(TextDrawingTest, AFaceOutsideTheFontsFacesIsNeitherDrawnNorMeasured) {
  core::ResetFirstNotices();
  rex::RegisterLogCategory("core");
  rex::LogCapture capture;
  // What lies just past the last face reads as a good face: without the
  // range check it would be drawn from.
  LayFace(ui::FontFaceAddress(font(), ui::kFontFaceCapacity), HandFace());
  for (int32_t face : {12, -1, INT32_MIN, 12}) {
    SCOPED_TRACE(face);
    memory().View<ui::UiQuadList>(quad_list())->count = 0;
    F()->charLimit = 1;
    CallEntry<&ui::DrawText>(ctx(), image::kDrawTextEntry, font(), colours_,
                             Prepared(u"AB"), ui::kAlignLeft, face, 0u, 0u,
                             0x77u, texture_words_, kSize, 0.0f, kSpacing);
    EXPECT_EQ(uint32_t(Quads()->count), 0u);
    EXPECT_EQ(int32_t(F()->charLimit), -1); // reset all the same
    EXPECT_EQ(ui::DrawTextVariantA(ctx(), font(), Wide(u"A"), face, kSize,
                                   kSpacing),
              0.0f);
    EXPECT_EQ(ui::DrawTextVariantB(ctx(), font(), -1, face, kSize, kSpacing),
              0.0f);
    EXPECT_EQ(ui::DrawTextVariantC(ctx(), font(), -1, face, kSize, 0.0f,
                                   kSpacing),
              0.0f);
  }
  size_t warnings = 0;
  for (const rex::LoggedLine &line : capture.lines())
    warnings += line.message.find("outside the font's faces 0 to 11") !=
                std::string::npos;
  EXPECT_EQ(warnings, 3u); // each value once
  EXPECT_TRUE(capture.Contains("[ui] a text asked for face 12"));
  // The last face is still drawn from.
  LayFace(ui::FontFaceAddress(font(), ui::kFontFaceCapacity - 1), HandFace());
  EXPECT_FLOAT_EQ(ui::DrawTextVariantB(ctx(), font(), -1, 11, kSize, kSpacing),
                  38.0f);
}

} // namespace
} // namespace zt::guest::testing
