// The scrolling text page (type 12) over a table of lines laid by the test:
// its configuration, the scroll update and the impulse events, and the
// draw's sizes, looks, gaps, fade bands, skipped lines and restart.
#include "game/guest/screens/text_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/crt/runtime_library.h"
#include "tests/guest/menus/pages_fixture.h"

namespace zt::guest::testing {
namespace {

using ui::TextPageElement;

class TextPageTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    Record(image::kFontPrepareTextEntry, [this](rex::PPCContext& c) {
      EXPECT_EQ(uint32_t(c.r[4]), image::kPagesLineFormat.address);
      prepared.push_back(uint32_t(c.r[5]));
      c.r[3] = uint64_t(int64_t(-1 - int64_t(prepared.size())));
    });
  }
  TextPageElement* E(uint32_t e) { return memory().View<TextPageElement>(e); }

  // The table: one line per {tag, text}, the records as the loader leaves
  // them (one more than the lines).
  void LayLines(const std::vector<std::pair<uint32_t, std::string>>& lines) {
    const uint32_t array = console::NewCountedArray(ctx(), uint32_t(lines.size()) + 1, 8);
    memory().Fill(array, 0, 8 * (uint32_t(lines.size()) + 1));
    for (size_t i = 0; i < lines.size(); ++i) {
      const uint32_t text = Block(uint32_t(lines[i].second.size() + 1) * 2);
      for (size_t k = 0; k < lines[i].second.size(); ++k) {
        memory().Write<uint16_t>(text + 2 * uint32_t(k), uint8_t(lines[i].second[k]));
      }
      memory().Write<uint32_t>(array + 8 * uint32_t(i), lines[i].first);
      memory().Write<uint32_t>(array + 8 * uint32_t(i) + 4, text);
      texts.push_back(text);
    }
    ui::TextLinesHolder* h = memory().View<ui::TextLinesHolder>(image::Read(image::kScreensTextLinesGlobal));
    h->count = uint32_t(lines.size());
    h->lines = array;
  }

  // A page at top y 100, 20 high and 300 wide, body size 10 and heading
  // size 30, over a heading, two body lines and a plain line.
  uint32_t Page() {
    const uint32_t e = Make(ui::kTextPageElementType,
                            "x = 8, y = 100, width = 300, height = 20, anchor = 2, textStyle = 4, bodySize = 10, "
                            "headingSize = 30");
    LayLines({{ui::kLineTagHeading, "Title"},
              {ui::kLineTagBody, "one"},
              {ui::kLineTagBody, "two"},
              {ui::kLineTagPlain, "end"}});
    return e;
  }
  // Draws at scroll position `scroll`: the drawn lines' y, size and upper
  // and lower channel values.
  struct Drawn {
    float y, size;
    uint32_t upper, lower;
    friend bool operator==(const Drawn&, const Drawn&) = default;
  };
  std::vector<Drawn> DrawAt(uint32_t e, float scroll) {
    E(e)->scroll = scroll;
    draws.clear();
    Draw(e);
    std::vector<Drawn> out;
    for (const PageDrawCall& d : draws) {
      EXPECT_EQ(d.colours[0][1], d.colours[1][3]);
      EXPECT_EQ(d.colours[2][1], d.colours[3][3]);
      out.push_back({d.y, d.f[0], d.colours[0][1], d.colours[2][1]});
    }
    return out;
  }

  std::vector<uint32_t> prepared;
  std::vector<uint32_t> texts;
};

TEST_F(TextPageTest, ConfigurationReadsTheFaceTheSizesAndTheLooks) {
  const uint32_t e =
      Make(ui::kTextPageElementType,
           "textStyle = 3, bodySize = 12.5, headingSize = 28, "
           "bodyLook = {colour = '10 20 30 40', style = {shader = 1}}, headingLook = {style = {blend = 3}}");
  ASSERT_NE(e, 0u) << last_error;
  EXPECT_EQ(int32_t(E(e)->face), 3);
  EXPECT_EQ(float(E(e)->bodySize), 12.5f);
  EXPECT_EQ(float(E(e)->headingSize), 28.0f);
  EXPECT_EQ(E(e)->bodyLook.texture.control, uint8_t(1 << ui::kQuadShaderShift));
  EXPECT_EQ(E(e)->headingLook.texture.control, uint8_t(3 << ui::kQuadBlendShift));
  // The colour text in all four corners; without one the constructed
  // default colour stays.
  const uint32_t body = e + uint32_t(offsetof(TextPageElement, bodyLook)) + 16;
  for (uint32_t k = 1; k < 4; ++k) EXPECT_EQ(memory().Read<uint32_t>(body + 4 * k), memory().Read<uint32_t>(body));
  EXPECT_NE(memory().Read<uint32_t>(body), 0xDAFDFEEDu);
  EXPECT_EQ(memory().Read<uint32_t>(e + uint32_t(offsetof(TextPageElement, headingLook)) + 16), 0xDAFDFEEDu);
  EXPECT_EQ(float(E(e)->scroll), 0.0f);
  EXPECT_EQ(float(E(e)->speed), image::Read(memory(), image::kTextPageRestingSpeed));
}

TEST_F(TextPageTest, ASpeedLastsOneUpdateAndTheEventsPushOrStopIt) {
  const uint32_t e = Make(ui::kTextPageElementType, "bodySize = 10");
  ASSERT_NE(e, 0u) << last_error;
  const float resting = image::Read(memory(), image::kTextPageRestingSpeed);
  const float step = image::Read(memory(), image::kTextPagePushStep);
  Update(e, 0.5f);
  EXPECT_EQ(float(E(e)->scroll), 0.5f * resting);
  E(e)->speed = 100.0f;
  Update(e, 0.5f);
  EXPECT_EQ(float(E(e)->scroll), 0.5f * resting + 50.0f);
  Update(e, 0.5f);
  EXPECT_EQ(float(E(e)->scroll), resting + 50.0f);
  EXPECT_EQ(float(E(e)->speed), resting);

  // Two pushes in one frame add two steps; a stop after a push leaves 0;
  // other names change nothing.
  Send(e, Event("PAGE_PUSH", 0.0f));
  Send(e, Event("PAGE_PUSH", 0.0f));
  Send(e, Event("PAGE_PUSHED", 0.0f));
  EXPECT_EQ(float(E(e)->speed), resting + 2 * step);
  Send(e, Event("PAGE_STOP", 0.0f));
  EXPECT_EQ(float(E(e)->speed), 0.0f);
  Send(e, Event("PAGE_PUSH", 0.0f));
  Send(e, Event("PAGE_STOP", 0.0f));
  EXPECT_EQ(float(E(e)->speed), 0.0f);
  const float before = E(e)->scroll;
  Update(e, 1.0f);
  EXPECT_EQ(float(E(e)->scroll), before);
}

TEST_F(TextPageTest, LinesTakeTheirTagsSizeLookAndGap) {
  const uint32_t e = Page();
  ASSERT_NE(e, 0u) << last_error;
  // Heading gap 20 x 0.6 before the first line, body gap 20 x 0.25 before
  // the body lines (the first line of the table gets none), none before
  // the plain line, which takes the element's height.
  EXPECT_EQ(DrawAt(e, 0.0f),
            (std::vector<Drawn>{{112, 30, 76, 255}, {147, 10, 255, 255}, {162, 10, 255, 255}, {172, 20, 255, 255}}));
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(prepared, (std::vector<uint32_t>{texts[0], texts[1], texts[2], texts[3]}));
  const uint32_t heading = e + uint32_t(offsetof(TextPageElement, headingLook));
  const uint32_t body = e + uint32_t(offsetof(TextPageElement, bodyLook));
  const uint32_t plain = e + uint32_t(offsetof(ui::UiElement, textureFlags));
  const uint32_t looks[] = {heading, body, body, plain};
  for (size_t i = 0; i < 4; ++i) {
    const PageDrawCall& d = draws[i];
    EXPECT_EQ(int32_t(d.r[2]), -2 - int32_t(i));  // the prepared handle
    EXPECT_EQ(int32_t(d.r[3]), 2);                // the anchor
    EXPECT_EQ(int32_t(d.r[4]), 4);                // the face
    EXPECT_EQ(int32_t(d.r[7]), -1);
    EXPECT_EQ(d.stack_word, looks[i]);
    EXPECT_EQ(d.f[1], 300.0f);
    EXPECT_EQ(d.f[2], image::Read(memory(), image::kPagesLineSpacing));
    EXPECT_EQ(d.x, 8.0f);
  }
  // A body line first in the table gets no gap.
  LayLines({{ui::kLineTagBody, "first"}, {ui::kLineTagBody, "second"}});
  const std::vector<Drawn> body_first = DrawAt(e, -100.0f);
  ASSERT_EQ(body_first.size(), 2u);
  EXPECT_EQ(body_first[0].y, 200.0f);
  EXPECT_EQ(body_first[1].y, 215.0f);
}

TEST_F(TextPageTest, TheBandsFadeLinesAndSkipThoseOutOfSightWhileTheyStillAdvance) {
  const uint32_t e = Page();
  ASSERT_NE(e, 0u) << last_error;
  // Top band (y below 160): from the line's top edge to its bottom edge,
  // 40 units of fade from the page's top; a line wholly above it is
  // skipped, and the next line is where it would be.
  EXPECT_EQ(DrawAt(e, 50.0f), (std::vector<Drawn>{{97, 10, 0, 44}, {112, 10, 76, 140}, {122, 20, 140, 255}}));
  // Bottom band (y from 160): uniform, fading out from 400 over 40 units;
  // lines below are skipped.
  EXPECT_EQ(DrawAt(e, -290.0f), (std::vector<Drawn>{{402, 30, 243, 243}, {437, 10, 20, 20}}));
  EXPECT_TRUE(DrawAt(e, -330.0f).empty());
  // Nothing drawn keeps the scroll.
  EXPECT_EQ(float(E(e)->scroll), -330.0f);
}

TEST_F(TextPageTest, ThePageRestartsOnceItsLastLineHasPassed) {
  const uint32_t e = Page();
  ASSERT_NE(e, 0u) << last_error;
  // The lines take 92 units; the page restarts when the top is more than
  // the body size below their end.
  DrawAt(e, 102.0f);
  EXPECT_EQ(float(E(e)->scroll), 102.0f);
  DrawAt(e, 103.0f);
  EXPECT_EQ(float(E(e)->scroll), image::Read(memory(), image::kTextPageRestartScroll));
  // An empty table restarts once the top is more than the body size above
  // the page's position.
  LayLines({});
  DrawAt(e, 10.0f);
  EXPECT_EQ(float(E(e)->scroll), 10.0f);
  DrawAt(e, 11.0f);
  EXPECT_EQ(float(E(e)->scroll), image::Read(memory(), image::kTextPageRestartScroll));
  EXPECT_TRUE(draws.empty());
}

}  // namespace
}  // namespace zt::guest::testing
