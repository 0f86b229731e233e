// The prepared-text slots, the Font's reset, the line-fit test, the node
// list and the corner colours.
#include <cmath>

#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_script.h"
#include "game/guest/image_data_text_layout.h"
#include "runtime/rex/logging.h"
#include "tests/guest/core_fixture.h"
#include "tests/guest/text/text_fixture.h"

namespace zt::guest::testing {
namespace {

class PreparedTextsTest : public TextFixture<CoreTest> {
protected:
  int32_t Prepare(const std::u16string &format, uint32_t value) {
    return CallEntry<&ui::FontPrepareText>(ctx(), image::kFontPrepareTextEntry,
                                           font(), Wide(format), value);
  }
  uint32_t Fits(const std::u16string &text, float pen, float limit) {
    return ui::FontBreakNeeded(ctx(), font(), 0, Wide(text), pen, limit);
  }
};

TEST_F(PreparedTextsTest, HandlesCountDownAndStartAgainAfterTheFrameReset) {
  EXPECT_EQ(Prepare(u"n=%d", 7), -1);
  EXPECT_EQ(Prepare(u"%d!", 12), -2);
  EXPECT_EQ(WideAt(font()), u"n=7");
  EXPECT_EQ(WideAt(font() + ui::kPreparedSlotBytes), u"12!");
  F()->preparedCount = 0; // as the interface frame does
  EXPECT_EQ(Prepare(u"x", 0), -1);
}

// The only test here that fills the pool: the warning is said once a run.
TEST_F(PreparedTextsTest, AFullPoolAnswersAHandleThatDrawsNothing) {
  rex::RegisterLogCategory("core");
  rex::LogCapture capture;
  for (int32_t i = 0; i < ui::kPreparedSlotCount; ++i) {
    ASSERT_EQ(Prepare(u"T%d", uint32_t(i)), ~i);
  }
  const uint32_t colours = Block(16);
  const uint32_t texture_words = Block(16);
  memory().Fill(colours, 0xFF, 16);
  memory().Fill(texture_words, 0, 16);
  // Slot 0 holds "T0": the full pool's answer must not draw it.
  for (int k = 0; k < 2; ++k) {
    const int32_t full = Prepare(u"y", 0);
    EXPECT_EQ(full, ui::kPreparedNone);
    memory().View<ui::UiQuadList>(quad_list())->count = 0;
    F()->charLimit = 1;
    CallEntry<&ui::DrawText>(ctx(), image::kDrawTextEntry, font(), colours, full, ui::kAlignLeft, 0, 0u, 0u, 0u,
                             texture_words, kSize, 0.0f, kSpacing);
    EXPECT_EQ(uint32_t(Quads()->count), 0u);
    EXPECT_EQ(int32_t(F()->charLimit), -1);  // reset all the same
    EXPECT_FLOAT_EQ(ui::DrawTextVariantB(ctx(), font(), full, 0, kSize, kSpacing), 0.0f);
  }
  EXPECT_EQ(WideAt(font()), u"T0");
  EXPECT_EQ(int32_t(F()->preparedCount), ui::kPreparedSlotCount);
  size_t warnings = 0;
  for (const rex::LoggedLine &l : capture.lines()) {
    warnings += l.message.find("prepared-text slots") != std::string::npos;
  }
  EXPECT_EQ(warnings, 1u);
}

TEST_F(PreparedTextsTest, ResetRestoresThePerCallState) {
  ui::Font *f = F();
  f->charLimit = 4;
  f->digitMode = 2;
  f->colourLocked = 1;
  f->tightSpacingOn = 1;
  f->letterSpacing = 3.0f;
  f->sizeScale = 2.0f;
  f->textLeft = 5.0f;
  f->layoutListener = 0x1234;
  f->extentRequests[2].request = 3;
  f->preparedCount = 9;
  f->originX = 8.0f;
  ui::FontResetState(ctx(), font());
  const float unset = image::Read(memory(), image::kFontUnsetMarker);
  EXPECT_EQ(int32_t(f->charLimit), -1);
  EXPECT_EQ(int32_t(f->digitMode), 0);
  EXPECT_EQ(f->colourLocked, 0);
  EXPECT_EQ(f->tightSpacingOn, 0);
  EXPECT_EQ(float(f->letterSpacing), 0.0f);
  EXPECT_EQ(float(f->sizeScale), 1.0f);
  EXPECT_EQ(float(f->textLeft), unset);
  EXPECT_EQ(float(f->textTop), unset);
  EXPECT_EQ(uint32_t(f->layoutListener), 0u);
  EXPECT_EQ(int32_t(f->extentRequests[2].request), 0);
  // Left alone: the prepared count and the origin.
  EXPECT_EQ(int32_t(f->preparedCount), 9);
  EXPECT_EQ(float(f->originX), 8.0f);
}

TEST_F(PreparedTextsTest, LineFitTest) {
  ui::Font *f = F();
  f->currentFace = face();
  f->currentSize = kSize;
  f->lineSpacing = kSpacing;
  // " AB": a space, A (19) and B (19); a word ending exactly at the limit
  // does not fit.
  const float word = (kSpace + 19.0f) + 19.0f;
  EXPECT_EQ(Fits(u" AB", 10.0f, 10.0f + word), 1u);
  EXPECT_EQ(Fits(u" AB", 10.0f, std::nextafter(10.0f + word, 1e9f)), 0u);
  EXPECT_EQ(Fits(u" AB CD", 10.0f, std::nextafter(10.0f + word, 1e9f)),
            0u); // the word ends at the space
  // A long code adds the size once, whatever it is.
  const float coded = word + kSize;
  EXPECT_EQ(Fits(u" A~~anything~~B", 0.0f, coded), 1u);
  EXPECT_EQ(Fits(u" A~~anything~~B", 0.0f, std::nextafter(coded, 1e9f)), 0u);
  // A short code adds nothing; a forced break starts at the origin again.
  EXPECT_EQ(Fits(u" A~FF00FF00~B", 0.0f, std::nextafter(word, 1e9f)), 0u);
  f->originX = 0.0f;
  EXPECT_EQ(Fits(u" A~~/n~~B", 500.0f, std::nextafter(coded, 1e9f)), 0u);
  // Codes cut by the text's end stop there.
  EXPECT_EQ(Fits(u" A~~/n", 0.0f, 1000.0f), 0u);
  EXPECT_EQ(Fits(u" A~", 0.0f, 1000.0f), 0u);
  EXPECT_EQ(Fits(u" A~F", 0.0f, 1000.0f), 0u);
  // Not a break candidate: always fits.
  EXPECT_EQ(Fits(u"AB", 1000.0f, 0.0f), 0u);
  // A wide character with a closing mark after it is measured with the
  // mark, with anything else alone. A wide face holding both: U+3042
  // advances (28 + 2) x wideScale, the mark 1 + 4.
  tools::FontFaceSpec wide;
  wide.textureWidth = wide.textureHeight = 64;
  wide.designSize = 32;
  wide.wideScale = 1.0f;
  wide.glyphs = {{0x3042, 0, 0, 0.5f, 0.5f, 0, 30, 28},
                 {'!', 0.5f, 0, 1, 0.5f, 1, 5, 4}};
  LayFace(font() + ui::kFontWideFaceOffset, wide);
  EXPECT_EQ(Fits(u"\u3042!", 0.0f, 35.0f), 1u);
  EXPECT_EQ(Fits(u"\u3042!", 0.0f, 35.5f), 0u);
  EXPECT_EQ(Fits(u"\u3042A", 0.0f, 30.5f), 0u);
  EXPECT_EQ(Fits(u"\u3042A", 0.0f, 30.0f), 1u);
}

TEST_F(PreparedTextsTest, NodeListAndCornerColours) {
  const uint32_t list = Block(12);
  const uint32_t a = Block(64), b = Block(64), c = Block(64);
  ui::NodeListClear(ctx(), list); // empty: nothing changes
  auto *l = memory().View<ui::TextNodeList>(list);
  EXPECT_EQ(uint32_t(l->count), 0u);
  for (uint32_t n : {a, b, c})
    ui::NodeListPushFront(ctx(), list, n);
  EXPECT_EQ(uint32_t(l->head), c);
  EXPECT_EQ(uint32_t(l->tail), a);
  EXPECT_EQ(uint32_t(l->count), 3u);
  EXPECT_EQ(uint32_t(memory().View<ui::TextLayoutNode>(c)->next), b);
  EXPECT_EQ(uint32_t(memory().View<ui::TextLayoutNode>(a)->prev), b);
  EXPECT_EQ(uint32_t(memory().View<ui::TextLayoutNode>(c)->prev), 0u);
  ui::NodeListClear(ctx(), list);
  EXPECT_EQ(uint32_t(l->head), 0u);
  EXPECT_EQ(uint32_t(l->tail), 0u);
  EXPECT_EQ(uint32_t(l->count), 0u);
  EXPECT_EQ(uint32_t(memory().View<ui::TextLayoutNode>(c)->next),
            b); // nodes keep their next words
  EXPECT_EQ(uint32_t(memory().View<ui::TextLayoutNode>(b)->prev), 0u);

  const uint32_t colours = Block(16);
  ui::FillCornerColours(ctx(), colours, 0xDAFDFEED);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(memory().Read<uint8_t>(colours + 4 * i), 0xDA);
    EXPECT_EQ(memory().Read<uint8_t>(colours + 4 * i + 3), 0xED);
  }
}

} // namespace
} // namespace zt::guest::testing
