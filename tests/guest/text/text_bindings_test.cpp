// The element bindings' text calls over the real text bodies: the string
// pool and key table, the text lookup, the prepared slots and the layout's
// measures with the hand-made face.
#include "game/guest/ui/text_draw.h"
#include "tests/guest/text/text_fixture.h"
#include "tests/guest/text/text_ids_fixture.h"

namespace zt::guest::testing {
namespace {

class TextBindingsTest : public TextFixture<TextIdsFixture> {
 protected:
  void SetUp() override { SetStrings({{"TWO_LINES", "AAAA BBBB"}, {"ONE_LINE", "AB"}, {"TITLE", "AV"}}); }
  // The width the layout gives `text` at the bindings' size and spacing.
  float Width(const std::u16string& text) {
    return ui::DrawTextVariantA(ctx(), font(), Wide(text), 0, kSize, image::Read(memory(), image::kElementTextScale));
  }
};

TEST_F(TextBindingsTest, PooledTextAnswersTheLinesItTakesWhenWrapped) {
  // "AAAA" ends near x = 72; the next word does not fit in 100.
  ASSERT_EQ(Run("a = element.DrawPooledText(0, 0, 32, 100); b = element.DrawPooledText(1, 0, 32, 100)"), 0)
      << last_error;
  EXPECT_EQ(Number("a"), 2.0);
  EXPECT_EQ(Number("b"), 1.0);
}

TEST_F(TextBindingsTest, TextByIdMeasuresALookedUpIdsTextAndAPoolIndexsText) {
  AddPack(0, "TITLE");  // the text id PAK0 gives the pack's title: "AV"
  ASSERT_EQ(Run("k = element.DrawTextById('PAK0', 0, 32); n = element.DrawTextById(1, 0, 32)"), 0) << last_error;
  const float kerned = Width(u"AV");
  EXPECT_GT(kerned, 0.0f);
  EXPECT_FLOAT_EQ(float(Number("k")), kerned);
  EXPECT_FLOAT_EQ(float(Number("n")), Width(u"AB"));
  // An id of no known kind looks up the empty text.
  ASSERT_EQ(Run("u = element.DrawTextById('NO_SUCH_KIND', 0, 32)"), 0) << last_error;
  EXPECT_EQ(Number("u"), 0.0);
}

TEST_F(TextBindingsTest, StringMeasuresANumbersTextForm) {
  ASSERT_EQ(Run("s = element.DrawString(18, 0, 32); t = element.DrawString('18!', 0, 32)"), 0) << last_error;
  EXPECT_GT(Number("s"), 0.0);
  EXPECT_FLOAT_EQ(float(Number("s")), Width(u"18"));
  EXPECT_FLOAT_EQ(float(Number("t")), Width(u"18!"));
}

}  // namespace
}  // namespace zt::guest::testing
