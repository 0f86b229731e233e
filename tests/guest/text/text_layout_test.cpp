// The text layout over a hand-made face: widths, glyph places, codes,
// wrapping, limits, the node pool and the emitted quads.
#include <cmath>
#include <optional>

#include "tests/guest/core_fixture.h"
#include "tests/guest/text/text_fixture.h"

namespace zt::guest::testing {
namespace {

class TextLayoutTest : public TextFixture<CoreTest> {};

struct LayoutCase {
  const char *name;
  std::u16string text;
  int32_t mode;
  float wrap = 0.0f;
  int32_t char_limit = -1;
  int32_t digit_mode = 0;
  std::optional<float> width;           // the result
  std::optional<std::vector<float>> xs; // the queued nodes' x in text order
  uint32_t lines = 0;                   // lineCount afterwards
};

TEST_F(TextLayoutTest, Cases) {
  const std::u16string long_code_break = u"A~~nn~~B";
  const LayoutCase cases[] = {
      // (offsetX(A) + advance(A) + offsetX(B) + advance(B)) x size x sizeScale
      // / designSize
      {"AB measured", u"AB", ui::kLayoutMeasure, 0, -1, 0, 38.0f, std::nullopt},
      {"AB drawn", u"AB", ui::kLayoutDraw, 0, -1, 0, 38.0f,
       std::vector<float>{1, 21}},
      // The pair (A, V) of -3 moves V three pixels left.
      {"kerning AV", u"AV", ui::kLayoutDraw, 0, -1, 0, 35.0f,
       std::vector<float>{1, 15}},
      // Every character fixed-width: the advance of 0, centred, no kerning.
      {"fixed-width AV", u"AV", ui::kLayoutDraw, 0, -1, 3, 32.0f,
       std::vector<float>{-1, 12.5f}},
      // Digits only: 1 and 8 take the advance of 0, each centred in it.
      {"digit mode 1", u"18", ui::kLayoutDraw, 0, -1, 1, 32.0f,
       std::vector<float>{7, 16}},
      {"digit mode 1 leaves letters", u"1A", ui::kLayoutDraw, 0, -1, 1, 35.0f,
       std::vector<float>{7, 17}},
      {"char limit 3", u"ABCDE", ui::kLayoutDraw, 0, 3, 0, 57.0f,
       std::vector<float>{1, 21, 39}},
      {"char limit 0", u"ABCDE", ui::kLayoutDraw, 0, 0, 0, 0.0f,
       std::vector<float>{}},
      {"char limit -1", u"ABCDE", ui::kLayoutDraw, 0, -1, 0, 95.0f,
       std::vector<float>{1, 21, 39, 58, 77}},
      // Spaces and codes do not count against the limit.
      {"char limit skips spaces and codes", u"A ~rB~~x~~CD", ui::kLayoutDraw, 0,
       3, 0, std::nullopt, std::vector<float>{1, 30.6f, 88.6f}},
      {"tab code", u"AB~~/t100~~X", ui::kLayoutDraw, 0, -1, 0, 119.0f,
       std::vector<float>{1, 21, 101}},
      {"doubled closing tilde", long_code_break, ui::kLayoutDraw, 0, -1, 0,
       38.0f - 19.0f, std::vector<float>{1, 2}, 1},
      // A single closing tilde: the space and Y both go.
      {"single closing tilde", u"A~~nn~ YB", ui::kLayoutDraw, 0, -1, 0, 19.0f,
       std::vector<float>{1, 2}, 1},
      {"forced break in mode 2", u"A~~/n~~B", ui::kLayoutMeasure, 0, -1, 0,
       38.0f, std::nullopt, 0},
      {"forced break counted", long_code_break, ui::kLayoutCountLines, 0, -1, 0,
       19.0f, std::nullopt, 1},
      // The second word does not fit: the break is at the space, which goes.
      {"wrapping in mode 3", u"AB AB", ui::kLayoutCountLines, 50.0f, -1, 0,
       38.0f, std::nullopt, 1},
      {"wrapping in mode 0", u"AB AB", ui::kLayoutDrawWrapped, 50.0f, -1, 0,
       38.0f, std::vector<float>{1, 21, 1, 21}, 1},
      {"no-break space never wraps", u"A\u00A0B", ui::kLayoutCountLines, 30.0f,
       -1, 0, 38.0f + kSpace, std::nullopt, 0},
      // A wide character with an empty wide face ends the call.
      {"wide character, empty wide face", u"A\u3042B", ui::kLayoutDraw, 0, -1,
       0, 0.0f, std::vector<float>{1}},
      {"missing code draws the first glyph", u"Az", ui::kLayoutDraw, 0, -1, 0,
       19.0f + 17.0f, std::vector<float>{1, 20}},
      {"codes at the text's end", u"AB~~/t1", ui::kLayoutDraw, 0, -1, 0, 1.0f,
       std::vector<float>{1, 21}},
      {"lone tilde at the end", u"AB~", ui::kLayoutDraw, 0, -1, 0, 38.0f,
       std::vector<float>{1, 21}},
      {"colour code cut by the end", u"AB~FF00", ui::kLayoutDraw, 0, -1, 0,
       38.0f, std::vector<float>{1, 21}},
  };
  for (const LayoutCase &c : cases) {
    SCOPED_TRACE(c.name);
    F()->charLimit = c.char_limit;
    F()->digitMode = c.digit_mode;
    F()->lineCount = 0;
    ui::NodeListClear(ctx(), font() + ui::kFontNodeListOffset);
    const float width = Layout(c.text, c.mode, c.wrap);
    if (c.width)
      EXPECT_FLOAT_EQ(width, *c.width);
    if (c.xs) {
      const std::vector<float> xs = Xs();
      ASSERT_EQ(xs.size(), c.xs->size());
      for (size_t i = 0; i < xs.size(); ++i)
        EXPECT_FLOAT_EQ(xs[i], (*c.xs)[i]) << "node " << i;
    }
    EXPECT_EQ(uint32_t(F()->lineCount), c.lines);
  }
}

TEST_F(TextLayoutTest, CodesMoveThePenAndChangeTheColour) {
  // /y moves later glyphs down; /t places X at the origin plus 100.
  F()->originX = 5.0f;
  Layout(u"A~~/y10~~B~~/t100~~X", ui::kLayoutDraw);
  std::vector<ui::TextLayoutNode> nodes = Nodes();
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_FLOAT_EQ(nodes[0].y, 0.0f);
  EXPECT_FLOAT_EQ(nodes[1].y, 10.0f);
  EXPECT_FLOAT_EQ(nodes[2].x, 106.0f);
  F()->originX = 0.0f;

  // Ten units of colour code, then ~r back to the colour at the start; the
  // code's alpha is ANDed with the text colour's.
  Layout(u"~FF00FF00~X~rY", ui::kLayoutDraw);
  nodes = Nodes();
  ASSERT_EQ(nodes.size(), 2u);
  const uint8_t coloured[4] = {0x80, 0x00, 0xFF, 0x00};
  for (int corner = 0; corner < 4; ++corner) {
    EXPECT_EQ(0, std::memcmp(nodes[0].colours[corner], coloured, 4));
    EXPECT_EQ(0, std::memcmp(nodes[1].colours[corner], kStartColour, 4));
  }
  EXPECT_FLOAT_EQ(nodes[0].x, 1.0f); // the whole code was consumed

  // Units that do not parse give colour 0; a locked colour ignores codes.
  Layout(u"~zzzzzzzz~X", ui::kLayoutDraw);
  EXPECT_EQ(Nodes()[0].colours[0][0], 0);
  std::memcpy(F()->textColour, kStartColour, sizeof(kStartColour));
  F()->colourLocked = 1;
  Layout(u"~FF00FF00~X", ui::kLayoutDraw);
  EXPECT_EQ(0, std::memcmp(Nodes()[0].colours[0], kStartColour, 4));
}

TEST_F(TextLayoutTest, SizeCodeScalesLaterGlyphs) {
  // /s with 50 halves the size (factor 0.01): B is half as wide and sits
  // (32 - 16) x (1 - k2) lower.
  Layout(u"A~~/s50~~B", ui::kLayoutDraw);
  const std::vector<ui::TextLayoutNode> nodes = Nodes();
  ASSERT_EQ(nodes.size(), 2u);
  const float k2 = image::Read(memory(), image::kTextSizeCodeAnchor);
  EXPECT_FLOAT_EQ(nodes[1].width, 9.0f);
  EXPECT_FLOAT_EQ(nodes[1].height, 16.0f);
  EXPECT_FLOAT_EQ(nodes[1].y, 16.0f * (1.0f - k2));
}

TEST_F(TextLayoutTest, NodesCarryTheirTextureRectangleAndBecomeQuads) {
  memory().View<ui::UiQuadList>(quad_list())->count = 0;
  F()->glyphTexture.control = 0x25;
  EXPECT_FLOAT_EQ(Layout(u"AB", ui::kLayoutDraw), 38.0f);
  const std::vector<ui::TextLayoutNode> nodes = Nodes();
  ASSERT_EQ(nodes.size(), 2u);
  // A's cell: u 0.5..0.51, v 0.5..0.75, scaled by (size - 1) / size.
  const float sx = 255.0f / 256.0f, sy = 127.0f / 128.0f;
  EXPECT_FLOAT_EQ(nodes[0].u, 0.5f * sx);
  EXPECT_FLOAT_EQ(nodes[0].v, 0.5f * sy);
  EXPECT_FLOAT_EQ(nodes[0].du, 0.51f * sx - 0.5f * sx);
  EXPECT_FLOAT_EQ(nodes[0].dv, 0.75f * sy - 0.5f * sy);
  EXPECT_EQ(uint32_t(nodes[0].kind), ui::kTextNodeKindGlyph);
  EXPECT_FLOAT_EQ(nodes[0].width, 20.0f);
  EXPECT_FLOAT_EQ(nodes[0].height, 32.0f);

  // Emitted from the last queued: B's quad first, through the identity.
  ASSERT_EQ(uint32_t(Quads()->count), 2u);
  const ui::UiQuad *first = memory().View<ui::UiQuad>(Quads()->quads);
  EXPECT_EQ(first->style.control, 0x25);
  float min_x = 1e9f;
  for (const auto &v : first->vertices)
    min_x = std::min<float>(min_x, v.x);
  EXPECT_FLOAT_EQ(min_x, 21.0f);
  EXPECT_EQ(0, std::memcmp(first->vertices[2].colour, kStartColour, 4));
  // The first text since the reset sets the text's top-left.
  EXPECT_FLOAT_EQ(F()->textLeft, 0.0f);
}

TEST_F(TextLayoutTest, NodePoolHolds512AndTheLineStillCountsAll) {
  memory().View<ui::UiQuadList>(quad_list())->count = 0;
  const std::u16string text(600, u'A');
  EXPECT_FLOAT_EQ(Layout(text, ui::kLayoutDraw), 600.0f * 19.0f);
  EXPECT_EQ(uint32_t(F()->nodeList.count), 512u);
  EXPECT_EQ(uint32_t(Quads()->count), 512u);
}

TEST_F(TextLayoutTest, ExtentsAndListener) {
  F()->extentRequests[1].request = 3;
  F()->originX = 10.0f;
  Layout(u"AB", ui::kLayoutDraw);
  EXPECT_FLOAT_EQ(F()->extentMinX, 11.0f);
  EXPECT_FLOAT_EQ(F()->extentMaxX, 10.0f + 21.0f + 18.0f);

  // The listener's second slot hears of the node list.
  const uint32_t listener = Block(16);
  const uint32_t table = Block(16);
  memory().Write<uint32_t>(listener, table);
  memory().Write<uint32_t>(table + 4, image::kChosenBase + 0xFFF00);
  uint32_t seen_object = 0, seen_list = 0;
  Record(image::kChosenBase + 0xFFF00, "listener", [&](rex::PPCContext &c) {
    seen_object = uint32_t(c.r[3]);
    seen_list = uint32_t(c.r[4]);
  });
  F()->layoutListener = listener;
  Layout(u"AB", ui::kLayoutDraw);
  EXPECT_EQ(seen_object, listener);
  EXPECT_EQ(seen_list, font() + ui::kFontNodeListOffset);
  // Measuring tells nobody.
  seen_object = 0;
  Layout(u"AB", ui::kLayoutMeasure);
  EXPECT_EQ(seen_object, 0u);
}

TEST_F(TextLayoutTest, WideFaceAndTightSpacing) {
  // A filled wide face: its glyphs are offset, scaled and advance by
  // (advance + 2) x wideScale.
  tools::FontFaceSpec wide;
  wide.textureWidth = wide.textureHeight = 64;
  wide.designSize = 32;
  wide.wideOffset = 0.25f;
  wide.wideScale = 1.5f;
  wide.glyphs = {{0x3042, 0, 0, 0.5f, 0.5f, 2, 30, 28}};
  LayFace(font() + ui::kFontWideFaceOffset, wide);
  EXPECT_FLOAT_EQ(Layout(u"A\u3042B", ui::kLayoutDraw), 19.0f + 45.0f + 19.0f);
  std::vector<ui::TextLayoutNode> nodes = Nodes();
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes[1].wide, 1);
  EXPECT_FLOAT_EQ(nodes[1].x, 21.0f);
  EXPECT_FLOAT_EQ(nodes[1].y, 8.0f);
  EXPECT_FLOAT_EQ(nodes[1].width, 45.0f);
  EXPECT_FLOAT_EQ(nodes[1].height, 48.0f);
  EXPECT_FLOAT_EQ(nodes[2].x, 66.0f);

  // Tight spacing takes the face's tightSpacing off every advance.
  memory().View<ui::FontFace>(face())->tightSpacing = 3;
  F()->tightSpacingOn = 1;
  EXPECT_FLOAT_EQ(Layout(u"AB", ui::kLayoutMeasure), 38.0f - 6.0f);
}

// The layout reads a text a page at a time: a text across a page end, also
// at an odd address with a unit split by it, lays out as the same text
// elsewhere, and one whose last unit runs into memory that is not committed
// is still a reported error.
TEST_F(TextLayoutTest, TextsAcrossPageEnds) {
  constexpr uint32_t kPage = rex::layout::kPageSize;
  constexpr uint32_t kPages = 0x10000000;
  ASSERT_TRUE(memory().Commit(kPages, 2 * kPage));
  const std::u16string text = u"AV AB~~nn~~B VA";
  const uint32_t bytes = uint32_t(2 * (text.size() + 1));
  // The text's units, then the terminator's bytes as far as memory goes.
  auto at = [&](uint32_t address) {
    for (size_t i = 0; i < text.size(); ++i)
      memory().Write<uint16_t>(address + uint32_t(2 * i), text[i]);
    const uint32_t end = address + uint32_t(2 * text.size());
    for (uint32_t b = end; b < end + 2 && b < kPages + 2 * kPage; ++b)
      memory().Write<uint8_t>(b, 0);
    F()->lineCount = 0;
    return ui::LayoutTextUtf16(ctx(), font(), address, face(), 0, 0,
                               ui::kLayoutDrawWrapped, kSize, 50.0f, kSpacing);
  };
  F()->lineCount = 0;
  const float width = Layout(text, ui::kLayoutDrawWrapped, 50.0f);
  const std::vector<float> xs = Xs();
  const uint32_t lines = F()->lineCount;
  for (const uint32_t address :
       {kPages + kPage - 6, kPages + kPage - 5, kPages + 2 * kPage - bytes}) {
    SCOPED_TRACE(address);
    EXPECT_FLOAT_EQ(at(address), width);
    EXPECT_EQ(Xs(), xs);
    EXPECT_EQ(uint32_t(F()->lineCount), lines);
  }
  EXPECT_THROW(at(kPages + 2 * kPage - bytes + 1), rex::GuestAccessError);
}

TEST_F(TextLayoutTest, NullTextChangesNothing) {
  F()->currentSize = 7.0f;
  EXPECT_EQ(ui::LayoutTextUtf16(ctx(), font(), 0, face(), 0, 0, ui::kLayoutDraw,
                                kSize, 0, kSpacing),
            0.0f);
  EXPECT_FLOAT_EQ(F()->currentSize, 7.0f);
}

} // namespace
} // namespace zt::guest::testing
