// No Background: the in-song flag from the interface scripts, the list of
// draws to skip, and the frame step's switch, log lines and draw dump.
#include <string>
#include <vector>

#include "game/guest/core/game_setup.h"
#include "game/src/city_lighting.h"
#include "game/src/modifiers.h"
#include "game/src/modifiers_internal.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/graphics/graphics_controls.h"
#include "tests/game/play_mods/play_mods_fixture.h"

namespace ztr::testing {
namespace {

class NoBackground : public HostModuleTest {
 protected:
  NoBackground() : HostModuleTest({"no_background", "no_background_draws"}) {
    internal::ResetModifiersState();
    internal::ResetCityLightingState();
  }
  ~NoBackground() override {
    internal::ResetModifiersState();
    internal::ResetCityLightingState();
  }
  static rex::graphics::GraphicsControlState Controls() { return rex::graphics::GraphicsControls(); }
  void Frame() { UpdateNoBackground(env().base()); }
  void SetPlayState(uint32_t state) { memory().View<zt::guest::core::GameSetup>(setup())->playState = state; }
};

TEST_F(NoBackground, ScriptNamesSetAndClearTheInSongFlagByPrefix) {
  struct Case {
    const char* name;
    bool in_song;
  };
  for (const Case& c :
       {Case{"Ingame\\GetReady", true}, Case{"Ingame\\LevelComplete", false}, Case{"Ingame\\Hud_2p", true},
        Case{"Ingame\\Pause", true}, Case{"ingame\\hud", true}, Case{"Main\\Title", false}, Case{"ingame\\hud", false},
        Case{"Ingame\\HudX", true}, Case{"Ingame\\PostGame", false}, Case{"Ingame\\GetReady_2p", true},
        Case{"Ingame\\FireworkUnlocked", false}}) {
    ModifiersNoteUiScript(c.name);
    EXPECT_EQ(InSong(), c.in_song) << c.name;
  }
  ModifiersNoteUiScript(nullptr);
  EXPECT_TRUE(InSong() == false);
}

TEST_F(NoBackground, TheListReadsHexPairsAndSkipsEntriesWithoutAColon) {
  struct Case {
    const char* text;
    std::vector<uint64_t> vertex, pixel;
  };
  for (const Case& c : {
           Case{"0:0", {0}, {0}},
           Case{"12ab", {}, {}},
           Case{"", {}, {}},
           Case{"1:2,", {1}, {2}},
           Case{"1:2,,3:4", {1, 3}, {2, 4}},
           Case{" 0C8863F526958F13:0aa01d3d0f524eaa", {0x0C8863F526958F13ull}, {0x0AA01D3D0F524EAAull}},
           Case{"zz:12x,7:", {0, 7}, {0x12, 0}},
       }) {
    const HiddenDrawList list = ParseHiddenDraws(c.text);
    EXPECT_EQ(list.vertex, c.vertex) << c.text;
    EXPECT_EQ(list.pixel, c.pixel) << c.text;
  }
  EXPECT_EQ(ParseHiddenDraws(Flag("no_background_draws")).vertex.size(), 8u);
  EXPECT_EQ(Flag("no_background_draws").size(), 271u);
}

TEST_F(NoBackground, TheCityIsHiddenWhileASongRunsAndTheSwitchIsSetEveryFrame) {
  Frame();
  EXPECT_TRUE(Logged("[modifiers] No Background: 8 draw kinds to skip"));
  EXPECT_EQ(Controls().hidden_vertex_keys.size(), 8u);
  EXPECT_FALSE(Controls().hidden_draws_active);
  SetFlag("no_background", "true");
  Frame();
  EXPECT_FALSE(Logged("city hidden")) << "no song";
  SetPlayState(4);
  Frame();
  EXPECT_TRUE(Logged("[modifiers] No Background: city hidden"));
  EXPECT_TRUE(Controls().hidden_draws_active);
  rex::graphics::SetHiddenDrawsActive(false);
  Frame();
  EXPECT_TRUE(Controls().hidden_draws_active) << "set again every frame";
  SetFlag("no_background", "false");
  Frame();
  EXPECT_TRUE(Logged("[modifiers] No Background: city shown"));
  EXPECT_FALSE(Controls().hidden_draws_active);
  // The in-song flag alone runs a song; an empty list never hides.
  SetPlayState(0);
  SetFlag("no_background", "true");
  SetFlag("no_background_draws", "nothing");
  ModifiersNoteUiScript("Ingame\\Hud");
  Frame();
  EXPECT_TRUE(Logged("[modifiers] No Background: 0 draw kinds to skip"));
  EXPECT_EQ(CountLogged("city hidden"), 2u);
  EXPECT_FALSE(Controls().hidden_draws_active);
  EXPECT_EQ(CountLogged("draw kinds to skip"), 2u) << "parsed again only on a change";
}

TEST_F(NoBackground, OneDrawDumpOnceTheCityHasStayedHiddenForFourSeconds) {
  rex::ManualClock clock(1'000'000'000);
  rex::ScopedClock scoped(clock);
  SetFlag("no_background", "true");
  ModifiersNoteUiScript("Ingame\\GetReady");
  Frame();
  clock.Advance(4'000'000'000);
  Frame();
  EXPECT_EQ(Controls().draw_dump_kind, 0u);
  clock.Advance(1);
  Frame();
  EXPECT_EQ(rex::graphics::TakeDrawDumpRequest(), 2u);
  ModifiersNoteUiScript("Main\\Menu");
  Frame();
  ModifiersNoteUiScript("Ingame\\Hud");
  Frame();
  clock.Advance(5'000'000'000);
  Frame();
  EXPECT_EQ(Controls().draw_dump_kind, 0u) << "once per run";
}

}  // namespace
}  // namespace ztr::testing
