// A menu screen through the screen manager: its script creates a nine-quad
// panel, a song list of 12 entries, a selector and a player meter; queued
// step and wrap events over several interface frames move the list and the
// selector, and the quad list and the text draws of each frame show the
// bars, the fade at the window's edges and the titles in order. Then the
// keyboard under mnk_mode: Down key events reach the list through the pad
// read, the controller records and the button table, one entry per press.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/sys/input_state.h"
#include "game/guest/core/game.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/image_data_gameplay.h"
#include "game/guest/image_data_lists.h"
#include "game/guest/image_data_script.h"
#include "game/guest/image_data_text_layout.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/screens/list_records.h"
#include "game/guest/ui/screen_manager.h"
#include "game/guest/ui/ui_elements.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_records.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "game/guest/ui/ui_sprites.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/cvar.h"
#include "runtime/rex/input/input_system.h"
#include "runtime/rex/input/key_binds.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ui/virtual_key.h"
#include "tests/guest/ui/ui_menu_screen_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace ui;

// The screen: a frame around everything, then the list (8 rows of 40 from
// y = 60, bars 440 x 36 from x = 100), a selector of three choices under
// it and player 1's meter. The list's titles are keys, so that the lookups
// name them.
constexpr const char* kScreen = R"(
local kPlain = {tex = 3, u = 0, v = 0, uWidth = 1, vHeight = 1}
function ScreenInit()
  panel = element.CreateElement({
    type = 3, x = 20, y = 20, z = 0, width = 600, height = 440, anchor = 0, colour = '255 10 10 10',
    borderW = 16, borderH = 16, borderU = 0.25, borderV = 0.25, uv = kPlain,
  })
  local entries = {}
  for i = 1, 12 do entries[i] = {text = 'SONG_' .. i, number = i} end
  list = element.CreateElement({
    type = 2, x = 100, y = 60, z = 0, width = 440, height = 320, anchor = 0,
    colour = '255 0 0 255', selColour = '255 255 255 0', selDisabled = '255 255 255 0', disabled = '255 0 0 255',
    rowHeight = 40, barHeight = 36,
    text = {text = 0, y = 6, colour = '255 255 255 255', size = 24,
            selectedStyle = {}, normalStyle = {}, selDisabled = {}, disabled = {}},
    left = kPlain, middle = kPlain, right = kPlain,
    entries = entries,
  })
  selector = element.CreateElement({
    type = 6, x = 100, y = 400, z = 0, width = 200, height = 30, anchor = 0, barHeight = 30,
    barLeft = kPlain, barMiddle = kPlain, barRight = kPlain,
    entries = {{number = 10, text = 'OPT_A'}, {number = 20, text = 'OPT_B'}, {number = 30, text = 'OPT_C'}},
  })
  meter = element.CreateElement({
    type = 4, x = 400, y = 420, z = 0, width = 100, height = 20, anchor = 0, player = 0,
    barLength = 30, barHeight = 5, fillColour = '255 10 20 30', uv = kPlain,
  })
end
function ScreenStart() screen.SetScreenManagerValue(0, 0) end
function OnEvent(name, value1, value2) end
)";

class MenuListScenarioTest : public UiMenuScreenTest {
 protected:
  void SetUp() override {
    StartScreens("screens/scenario.lua", kScreen);
    EnterScreen("screens/scenario.lua");
    list = Element("list");
    selector = Element("selector");
    ASSERT_NE(list, 0u);
    ASSERT_NE(selector, 0u);
  }

  int32_t Selected(uint32_t e) const { return memory().View<BufferedElement>(e)->selectedIndex; }
  // The entry number the script reads of an element.
  int32_t StateOf(const char* global) {
    EXPECT_EQ(Run(std::string("value = element.GetElementState(") + global + ")"), 0) << last_error;
    return int32_t(Number("value"));
  }
  // The list's bars this frame: the quads of the list's colours (blue
  // rows, the yellow selected row), three per row, as (top y, bottom y,
  // top corner's blue byte, bottom corner's blue byte, yellow).
  struct Bar {
    float top, bottom;
    uint8_t top_level, bottom_level;
    bool selected;
  };
  std::vector<Bar> Bars() const {
    std::vector<Bar> bars;
    for (uint32_t i = 0; i < Quads()->count; ++i) {
      const UiQuad& q = QuadAt(i);
      const float left = q.vertices[0].x, right = q.vertices[1].x;
      // The middle pieces span most of the 440 units from x = 100.
      if (!(left > 100.0f && right < 540.0f && right - left > 300.0f)) continue;
      const uint8_t* top = q.vertices[0].colour;
      const uint8_t* bottom = q.vertices[3].colour;
      const bool yellow = top[1] != 0 && top[2] != 0;
      bars.push_back({float(q.vertices[0].y), float(q.vertices[3].y), yellow ? top[1] : top[3],
                      yellow ? bottom[1] : bottom[3], yellow});
    }
    return bars;
  }
  std::vector<std::string> SongTitles() const {
    std::vector<std::string> titles;
    for (const std::string& t : drawn) {
      if (t.rfind("SONG_", 0) == 0) titles.push_back(t);
    }
    return titles;
  }
  static std::vector<std::string> Songs(int first, int last) {
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i) out.push_back("SONG_" + std::to_string(i));
    return out;
  }

  uint32_t list = 0, selector = 0;
};

TEST_F(MenuListScenarioTest, QueuedEventsMoveTheListAndTheSelectorOverFrames) {
  ExpectNoScriptErrors();
  EXPECT_EQ(Selected(list), 0);
  EXPECT_EQ(StateOf("list"), 1);
  EXPECT_EQ(StateOf("selector"), 10);

  struct Step {
    std::vector<const image::String*> events;
    int32_t list, selector;
    size_t sounds;  // moves that played the move sound this frame
  };
  const Step steps[] = {
      {{&image::kListNextEvent}, 1, 0, 1},
      {{&image::kListNextEvent, &image::kSelectorNextEvent}, 2, 1, 2},
      {{&image::kListPreviousEvent}, 1, 1, 1},
      {{&image::kListPreviousEvent, &image::kSelectorPreviousEvent}, 0, 0, 2},
      // On the first entry the previous step stops; the selector has no wrap.
      {{&image::kListPreviousEvent, &image::kSelectorPreviousEvent}, 0, 0, 0},
      // The up press wraps to the last entry, and its step of the same frame
      // finds the list busy.
      {{&image::kListWrapToLastEvent, &image::kListPreviousEvent}, 11, 0, 1},
      {{&image::kListNextEvent}, 11, 0, 0},
      {{&image::kListWrapToFirstEvent, &image::kListNextEvent}, 0, 0, 1},
      // A wrap away from the ends does nothing.
      {{&image::kListWrapToFirstEvent}, 0, 0, 0},
      {{&image::kSelectorNextEvent}, 0, 1, 1},
      {{&image::kSelectorNextEvent}, 0, 2, 1},
      {{&image::kSelectorNextEvent}, 0, 2, 0},
  };
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("step " + std::to_string(n++));
    sounds.clear();
    for (const image::String* e : s.events) QueueName(*e, 0.0f);
    Frame();
    EXPECT_EQ(Selected(list), s.list);
    EXPECT_EQ(Selected(selector), s.selector);
    EXPECT_EQ(sounds.size(), s.sounds);
    for (uint32_t sound : sounds) EXPECT_EQ(sound, 64u);
  }
  EXPECT_EQ(StateOf("selector"), 30);
  ExpectNoScriptErrors();
}

TEST_F(MenuListScenarioTest, TheDrawsShowTheBarsTheFadeAtTheWindowsEdgesAndTheTitlesInOrder) {
  // The top of the list: rows 0 to 7 whole, entry 8 in the row under the
  // window fading over one row height beyond it (its bottom, 36 of 40
  // units out, at 26 of 255), none further.
  Frame();
  std::vector<Bar> bars = Bars();
  ASSERT_EQ(bars.size(), 9u);
  for (size_t i = 0; i < bars.size(); ++i) {
    SCOPED_TRACE("bar " + std::to_string(i));
    EXPECT_FLOAT_EQ(bars[i].top, 60.0f + 40.0f * float(i));
    EXPECT_FLOAT_EQ(bars[i].bottom, 96.0f + 40.0f * float(i));
    EXPECT_EQ(bars[i].selected, i == 0);
    EXPECT_EQ(bars[i].top_level, 255);
    EXPECT_EQ(bars[i].bottom_level, i < 8 ? 255 : 26);
  }
  EXPECT_EQ(SongTitles(), Songs(1, 9));
  // In creation order: the panel's nine quads (corners of 16 from
  // (20, 20), the centre between them), the list's 27, the selector's bar
  // of three (caps of half its height) and the meter's nine.
  ASSERT_EQ(Quads()->count, 9u + 27u + 3u + 9u);
  const struct {
    uint32_t quad;
    float x0, y0, x1, y1;
  } placed[] = {{0, 20, 20, 36, 36},      {3, 604, 444, 620, 460},  {4, 36, 36, 604, 444},    {9, 100, 60, 118, 96},
                {35, 522, 380, 540, 416}, {36, 100, 400, 115, 430}, {37, 115, 400, 285, 430}, {38, 285, 400, 300, 430}};
  for (const auto& p : placed) {
    SCOPED_TRACE("quad " + std::to_string(p.quad));
    const UiQuad& q = QuadAt(p.quad);
    EXPECT_NEAR(float(q.vertices[0].x), p.x0, 0.001f);
    EXPECT_NEAR(float(q.vertices[0].y), p.y0, 0.001f);
    EXPECT_NEAR(float(q.vertices[2].x), p.x1, 0.001f);
    EXPECT_NEAR(float(q.vertices[2].y), p.y1, 0.001f);
  }

  // Wrapped to the last entry and settled: the window shows entries 4 to
  // 11 with the last row selected; entry 3 stands a row above the window,
  // its top 40 units out (gone) and its bottom 4 out (229 of 255).
  QueueName(image::kListWrapToLastEvent, 0.0f);
  for (int i = 0; i < 120; ++i) Frame();
  bars = Bars();
  ASSERT_EQ(bars.size(), 9u);
  for (size_t i = 0; i < bars.size(); ++i) {
    SCOPED_TRACE("bar " + std::to_string(i));
    EXPECT_NEAR(bars[i].top, 20.0f + 40.0f * float(i), 0.001f);
    EXPECT_NEAR(bars[i].bottom, 56.0f + 40.0f * float(i), 0.001f);
    EXPECT_EQ(bars[i].selected, i == 8);
    EXPECT_EQ(bars[i].top_level, i == 0 ? 0 : 255);
    EXPECT_EQ(bars[i].bottom_level, i == 0 ? 229 : 255);
  }
  EXPECT_EQ(SongTitles(), Songs(4, 12));
  ExpectNoScriptErrors();
}

// The keyboard as a player uses it: a test input system made current with
// mnk_mode on and Down bound to the pad's down; each frame reads the pads
// into the controller records, then runs the interface frame.
class RecordingInputSystem : public rex::input::InputSystem {};

class MenuListKeyboardTest : public MenuListScenarioTest {
 protected:
  void SetUp() override {
    for (const rex::input::KeyBindFlag& bind : rex::input::kKeyBinds) rex::cvar::SetFlagByName(bind.flag, "");
    rex::cvar::SetFlagByName("keybind_dpad_down", "Down");
    rex::cvar::SetFlagByName("mnk_mode", "true");
    console::input_state().Reset();
    rex::input::set_input_system(&input);
    memory().Write<uint32_t>(image::kRepeatFirstDelay.address, 20);
    memory().Write<uint32_t>(image::kRepeatInterval.address, 5);
    rex::Call(ctx(), image::Read(image::kInitControllerRecordsEntry), controllers());
    // Player 1 is signed in, so that the button table asks their record.
    memory().Write<uint32_t>(image::Read(image::kPlayerSignInRecords) + 56, 1);
    MenuListScenarioTest::SetUp();
  }
  void TearDown() override {
    rex::input::set_input_system(nullptr);
    rex::cvar::SetFlagByName("mnk_mode", "false");
    for (const rex::input::KeyBindFlag& bind : rex::input::kKeyBinds) rex::cvar::SetFlagByName(bind.flag, "");
    console::input_state().Reset();
  }
  uint32_t controllers() const { return game() + uint32_t(offsetof(core::Game, controllers)); }
  // The frame tick's order: the controllers, then the interface.
  void Tick() {
    rex::Call(ctx(), image::Read(image::kUpdateControllersEntry), controllers());
    Frame();
  }
  void Key(bool down) { input.KeyEvent(rex::ui::StringToVirtualKey("Down"), down); }

  RecordingInputSystem input;
};

TEST_F(MenuListKeyboardTest, EachDownPressMovesTheListOneEntryAndNoneWhileNoKeyIsDown) {
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_EQ(Selected(list), 0) << "no key down";
  for (int press = 1; press <= 3; ++press) {
    SCOPED_TRACE("press " + std::to_string(press));
    Key(true);
    Tick();
    EXPECT_EQ(Selected(list), press);
    Tick();  // still held, before any repeat
    EXPECT_EQ(Selected(list), press);
    Key(false);
    for (int i = 0; i < 10; ++i) Tick();
    EXPECT_EQ(Selected(list), press);
  }
  EXPECT_EQ(StateOf("list"), 4);
  ExpectNoScriptErrors();
}

}  // namespace
}  // namespace zt::guest::testing
