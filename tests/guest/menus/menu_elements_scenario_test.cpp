// The menu elements on one screen through the screen manager: its script
// creates one element of each of the thirteen types without a script error;
// events queued over several interface frames then reach its emitter,
// sprite group, two-quad element, text list and text page, and the sprite
// pool, the quad list and the text draws of those frames show what each
// drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/crt/platform_list.h"
#include "console/crt/runtime_library.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data_menu_pages.h"
#include "game/guest/image_data_menu_sprites.h"
#include "game/guest/image_data_menus.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/screens/sprite_elements.h"
#include "game/guest/screens/text_list_element.h"
#include "game/guest/screens/text_page.h"
#include "game/guest/ui/screen_manager.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "game/guest/ui/ui_sprites.h"
#include "runtime/rex/clock.h"
#include "tests/guest/ui/ui_menu_screen_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace ui;

// One element of each type, in type order; the ones the test sends events
// to are kept in globals. Player 1 (0) triggers them.
constexpr const char* kScreen = R"(
local kPlain = {tex = 3, u = 0, v = 0, uWidth = 1, vHeight = 1}
local function part(u) return {u = u, v = 0, uWidth = 0.25, vHeight = 1, colour = '255 200 100 50'} end
function ScreenInit()
  made = {}
  made[0] = element.CreateElement({type = 0, x = 0, y = 0, width = 640, height = 480, anchor = 0,
                                   colour = '255 0 0 0', uv = kPlain})
  made[1] = element.CreateElement({type = 1, text = 5, x = 10, y = 10, width = 200, height = 20})
  made[2] = element.CreateElement({type = 2, x = 100, y = 60, width = 440, height = 80, rowHeight = 40,
                                   barHeight = 36, entries = {{number = 1, text = 'ONE'}, {number = 2, text = 'TWO'}}})
  made[3] = element.CreateElement({type = 3, x = 560, y = 380, width = 60, height = 60, borderW = 8, borderH = 8,
                                   borderU = 0.25, borderV = 0.25, uv = kPlain})
  made[4] = element.CreateElement({type = 4, x = 400, y = 420, width = 100, height = 20, player = 0,
                                   barLength = 30, barHeight = 5, uv = kPlain})
  textList = element.CreateElement({type = 5, player = 0, text = 2, x = 30, y = 40, width = 200, height = 20,
                                    velocityX = 10, velocityY = -20, life = 0.5,
                                    kind0 = {text = 11}, kind2 = {text = 13}})
  made[5] = textList
  made[6] = element.CreateElement({type = 6, x = 100, y = 400, width = 200, barHeight = 30,
                                   entries = {{number = 10, text = 'OPT_A'}, {number = 20, text = 'OPT_B'}}})
  made[7] = element.CreateElement({type = 7, view = 49, rows = 10, mode = 3, columns = {{type = 6}}})
  made[8] = element.CreateElement({type = 8, x = 300, y = 300, width = 10, height = 10, from = -0.25,
                                   interval = 0.1, life = 1})
  emitter = element.CreateElement({type = 9, x = 10, y = 20, width = 30, height = 40, from = -0.25,
                                   interval = 0.1, life = 1, size = 4})
  made[9] = emitter
  twoQuad = element.CreateElement({type = 10, player = 0, x = 500, y = 50, width = 40, height = 20, uv = kPlain})
  made[10] = twoQuad
  group = element.CreateElement({type = 11, player = 0, x = 100, y = 200, width = 160, height = 40,
                                 spriteSize = 24, spacing = 10, texture = 5,
                                 part0 = part(0), part1 = part(0.25), part2 = part(0.5), part3 = part(0.75)})
  made[11] = group
  page = element.CreateElement({type = 12, x = 8, y = 100, width = 300, height = 200, anchor = 2,
                                bodySize = 10, headingSize = 30})
  made[12] = page
end
function ScreenStart() screen.SetScreenManagerValue(0, 0) end
function OnEvent(name, value1, value2) end
)";

class MenuElementsScenarioTest : public UiMenuScreenTest {
 protected:
  void SetUp() override {
    StartScreens("screens/elements.lua", kScreen);
    console::CrtSrand(ctx(), 1);
    LayPageLines();
    EnterScreen("screens/elements.lua");
  }

  // The text page's lines as the loader leaves them: a heading and two
  // body lines, then the closing record.
  void LayPageLines() {
    const std::pair<uint32_t, std::string> lines[] = {
        {kLineTagHeading, "Credits"}, {kLineTagBody, "alpha"}, {kLineTagBody, "beta"}};
    const uint32_t n = uint32_t(std::size(lines));
    const uint32_t array = console::NewCountedArray(ctx(), n + 1, 8);
    memory().Fill(array, 0, 8 * (n + 1));
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t text = Block(uint32_t(lines[i].second.size() + 1) * 2);
      for (size_t k = 0; k <= lines[i].second.size(); ++k) {
        memory().Write<uint16_t>(text + 2 * uint32_t(k), k < lines[i].second.size() ? uint8_t(lines[i].second[k]) : 0);
      }
      memory().Write<uint32_t>(array + 8 * i, lines[i].first);
      memory().Write<uint32_t>(array + 8 * i + 4, text);
    }
    TextLinesHolder* h = memory().View<TextLinesHolder>(image::Read(image::kScreensTextLinesGlobal));
    h->count = n;
    h->lines = array;
  }

  uint32_t LiveSprites() const {
    const uint32_t sprites = memory().Read<uint32_t>(image::Read(image::kUiSpritePoolGlobal));
    uint32_t n = 0;
    for (uint32_t i = 0; i < kUiSpriteCount; ++i) {
      n += float(memory().View<UiSprite>(sprites + i * uint32_t(sizeof(UiSprite)))->life) > 0.0f ? 1 : 0;
    }
    return n;
  }
  bool Drawn(const std::string& text) const { return std::find(drawn.begin(), drawn.end(), text) != drawn.end(); }
};

TEST_F(MenuElementsScenarioTest, TheScriptMakesOneElementOfEachTypeWithoutAnError) {
  ExpectNoScriptErrors();
  for (int32_t t = 0; t < kElementTypeCount; ++t) {
    SCOPED_TRACE("type " + std::to_string(t));
    ASSERT_EQ(Run("id = made[" + std::to_string(t) + "]"), 0) << last_error;
    const uint32_t e = Element("id");
    ASSERT_NE(e, 0u);
    EXPECT_EQ(memory().View<UiElement>(e)->type, t);
  }
}

TEST_F(MenuElementsScenarioTest, QueuedEventsReachTheElementsAndTheirDrawsShowOverFrames) {
  const uint32_t text_list = Element("textList");
  const uint32_t two_quad = Element("twoQuad");
  const uint32_t group = Element("group");
  const uint32_t page = Element("page");
  for (uint32_t e : {text_list, two_quad, group, page}) ASSERT_NE(e, 0u);
  // The emitters have been emitting since the screen began.
  EXPECT_GT(LiveSprites(), 0u);
  const uint32_t emitted = LiveSprites();

  // One frame: a note hit of kind 2 for player 1, the two-quad flash and
  // the first sprite group part; two frames on, a second part and a page
  // push.
  QueueName(image::kPagesTriggerEvent, 0.0f, 2.0f);
  QueueName(image::kTwoQuadFlashEvent, 0.0f);
  QueueName(image::kSpriteGroupPart0Event, 0.0f);
  Frame();
  EXPECT_EQ(console::ListSize(memory(), text_list + uint32_t(offsetof(TextListElement, activeList))), 1u);
  EXPECT_EQ(memory().View<DoubleQuadElement>(two_quad)->running, 1);
  EXPECT_TRUE(Drawn("pool 13")) << "the text list's kind-2 text";
  const SpriteGroupElement* g = memory().View<SpriteGroupElement>(group);
  EXPECT_GT(float(g->parts[0].activation), 0.0f);
  EXPECT_EQ(float(g->parts[1].activation), 0.0f);
  // The page scrolls at its resting speed; a push speeds up one update.
  const float scroll0 = memory().View<TextPageElement>(page)->scroll;
  Frame();
  const float scroll1 = memory().View<TextPageElement>(page)->scroll;
  ASSERT_GT(scroll1, scroll0);

  QueueName(image::kSpriteGroupPart1Event, 0.0f);
  QueueName(image::kTextPagePushEvent, 0.0f);
  Frame();
  EXPECT_GT(float(memory().View<TextPageElement>(page)->scroll) - scroll1, scroll1 - scroll0);
  EXPECT_TRUE(Drawn("Credits"));
  EXPECT_TRUE(Drawn("alpha"));
  EXPECT_TRUE(Drawn("beta"));
  EXPECT_GE(LiveSprites(), emitted);
  EXPECT_GT(float(g->parts[1].activation), 0.0f);

  // The two-quad element's quads: its glow copy, then the element's own
  // quad at (500, 50), 40 x 20.
  bool two_quad_drawn = false;
  for (uint32_t i = 0; i < Quads()->count; ++i) {
    const UiQuad& q = QuadAt(i);
    two_quad_drawn |= float(q.vertices[0].x) == 500.0f && float(q.vertices[0].y) == 50.0f &&
                      float(q.vertices[2].x) == 540.0f && float(q.vertices[2].y) == 70.0f;
  }
  EXPECT_TRUE(two_quad_drawn);
  // The emitter's sprites: quads of 4 units centred in its box.
  uint32_t sprite_quads = 0;
  for (uint32_t i = 0; i < Quads()->count; ++i) {
    const UiQuad& q = QuadAt(i);
    const float cx = (float(q.vertices[0].x) + float(q.vertices[2].x)) / 2;
    const float cy = (float(q.vertices[0].y) + float(q.vertices[2].y)) / 2;
    sprite_quads += cx >= 10.0f && cx < 40.0f && cy >= 20.0f && cy < 60.0f ? 1 : 0;
  }
  EXPECT_GT(sprite_quads, 0u);
  ExpectNoScriptErrors();
}

}  // namespace
}  // namespace zt::guest::testing
