// The style table: the scripts' array of inline image styles into the
// Font's records, and the layout's inline images drawn from them.
#include "tests/guest/script/script_fixture.h"
#include "tests/guest/text/text_fixture.h"

namespace zt::guest::testing {
namespace {

class StyleTableTest : public TextFixture<ScriptTest> {
protected:
  StyleTableTest() { CreateState(); }
  void Load(const std::string &table) {
    ASSERT_EQ(Run("TextStyles = " + table), 0) << last_error;
    ui::LoadStyleTable(ctx(), font(), state());
  }
  const ui::StyleRecord &Style(uint32_t i) const {
    return *memory().View<ui::StyleRecord>(
        F()->styleRecords + i * uint32_t(sizeof(ui::StyleRecord)));
  }
  std::u16string Name(uint32_t i) const {
    return WideAt(F()->styleRecords + i * uint32_t(sizeof(ui::StyleRecord)));
  }
};

TEST_F(StyleTableTest, RecordsInTableOrder) {
  Load(R"({
    {tex = "star", uv = 2, colour = "255 10 20 30", u = 0.125, v = 0.25, uWidth = 0.5, vHeight = 0.75},
    {tex = "star", uv = 5, colour = "128 1 2 3"},
    {tex = "coin", colour = "64 0 0 0"},
    7,
    {tex = 12, uv = 2},
  })");
  ASSERT_EQ(int32_t(F()->styleCount), 5);
  EXPECT_EQ(Name(0), u"star");
  EXPECT_EQ(int32_t(Style(0).kind), 2);
  EXPECT_EQ(Style(0).colour[0], 255);
  EXPECT_EQ(Style(0).colour[3], 30);
  EXPECT_FLOAT_EQ(Style(0).u, 0.125f);
  EXPECT_FLOAT_EQ(Style(0).v, 0.25f);
  EXPECT_FLOAT_EQ(Style(0).du, 0.5f);
  EXPECT_FLOAT_EQ(Style(0).dv, 0.75f);
  EXPECT_EQ(int32_t(Style(1).kind), 5);
  EXPECT_EQ(Name(2), u"coin");
  EXPECT_EQ(int32_t(Style(2).kind), 0); // no kind
  // An element that is not a table: its record stays zero; a name that is
  // not a string: empty.
  const uint8_t zero[sizeof(ui::StyleRecord)] = {};
  EXPECT_EQ(0, std::memcmp(&Style(3), zero, sizeof(zero)));
  EXPECT_EQ(Name(4), u"");
  EXPECT_EQ(int32_t(Style(4).kind), 2);
}

TEST_F(StyleTableTest, InlineImagesTakeTheFirstRecordOfTheirName) {
  Load(R"({
    {tex = "star", uv = 2, colour = "255 10 20 30", u = 0.125, v = 0.25, uWidth = 0.5, vHeight = 0.75},
    {tex = "star", uv = 5, colour = "255 1 2 3"},
    {tex = "coin", colour = "255 4 5 6"},
  })");
  auto *list = memory().View<ui::UiQuadList>(quad_list());
  list->defaultStyle.control = 0x11;
  F()->glyphTexture.control = 0x29;
  list->count = 0;
  // Each image advances the pen by line spacing x size (40).
  EXPECT_FLOAT_EQ(Layout(u"~~star~~A~~coin~~~~Star~~", ui::kLayoutDraw),
                  40.0f + 19.0f + 40.0f + 40.0f);
  const std::vector<ui::TextLayoutNode> nodes = Nodes();
  ASSERT_EQ(nodes.size(), 3u); // "Star" names no style: nothing drawn
  EXPECT_EQ(uint32_t(nodes[0].kind), 2u);
  EXPECT_FLOAT_EQ(nodes[0].x, 0.0f);
  EXPECT_FLOAT_EQ(nodes[0].width, kSize);
  EXPECT_FLOAT_EQ(nodes[0].u, 0.125f);
  EXPECT_FLOAT_EQ(nodes[0].dv, 0.75f);
  // The record's alpha scaled by the text colour's (0x80).
  EXPECT_EQ(nodes[0].colours[3][0], 0x80);
  EXPECT_EQ(nodes[0].colours[3][1], 10);
  EXPECT_EQ(uint32_t(nodes[2].kind), 0u);
  EXPECT_FLOAT_EQ(nodes[2].x, 59.0f);
  // Kind 2 from the font's texture words, any other from the default ones;
  // the last queued is emitted first.
  ASSERT_EQ(uint32_t(list->count), 3u);
  EXPECT_EQ(memory().View<ui::UiQuad>(list->quads)->style.control, 0x11);
  EXPECT_EQ(
      memory()
          .View<ui::UiQuad>(list->quads + 2 * uint32_t(sizeof(ui::UiQuad)))
          ->style.control,
      0x29);
}

TEST_F(StyleTableTest, NoTableStoresNothingAndASecondLoadReplacesTheFirst) {
  ASSERT_EQ(Run("TextStyles = 3"), 0);
  ui::LoadStyleTable(ctx(), font(), state());
  EXPECT_EQ(uint32_t(F()->styleRecords), 0u);
  EXPECT_EQ(int32_t(F()->styleCount), 0);
  Load("{}");
  EXPECT_EQ(uint32_t(F()->styleRecords), 0u);

  Load(R"({{tex = "a"}, {tex = "b"}})");
  const uint32_t first = F()->styleRecords;
  ASSERT_NE(first, 0u);
  Load(R"({{tex = "c"}})");
  EXPECT_EQ(int32_t(F()->styleCount), 1);
  EXPECT_EQ(Name(0), u"c");
  // A name too long for the record leaves it empty.
  Load(R"({{tex = "abcdefghijklmnopqrstuvwxyz"}})");
  EXPECT_EQ(Name(0), u"");
}

} // namespace
} // namespace zt::guest::testing
