// No Background: the in-song flag from the interface scripts, the list of
// draws to skip, the frame step's switch, log lines, draw dump and the order
// of its per-frame calls, and the synthetic city's frame without the listed
// draws.
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "console/gfx/gfx_model.h"
#include "console/gfx/recorder_backend.h"
#include "game/guest/core/game_setup.h"
#include "game/src/autoplay.h"
#include "game/src/city_lighting.h"
#include "game/src/modifiers.h"
#include "game/src/modifiers_internal.h"
#include "game/src/settings.h"
#include "runtime/rex/clock.h"
#include "runtime/rex/graphics/graphics_controls.h"
#include "tests/game/play_mods/play_mods_fixture.h"
#include "tests/guest/frame/city_frame_fixture.h"

namespace ztr::testing {
namespace {

// Checks how the city is hidden during a song: interface script names or the play state tell that
// a song runs, the frame step combines this with the flag and the parsed list, and the graphics
// layer gets the shader keys and an on/off switch. A change of script or flag has no effect on the
// graphics layer until the next frame step, so the tests call it after each change. Later fixtures
// add the order of the other per-frame work and compare whole recorded frames. Module state
// outlives a test, so it is reset on both sides.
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
  // The cases share one flag and depend on their order. The lower-case name is tried twice, once
  // with the flag set and once with it clear, and leaves it as it was both times: the prefix match
  // is case-sensitive, and such a name neither sets nor clears.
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
  // Hex reading stops at the first character that does not fit, so 12x gives 0x12, while zz and an
  // empty half give 0. An entry is dropped only when it has no colon, and the two result lists
  // stay the same length.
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
  // Eight pairs of 16 + 1 + 16 characters make 264, and the seven commas between them bring it to
  // 271.
  EXPECT_EQ(Flag("no_background_draws").size(), 271u);
}

TEST_F(NoBackground, TheCityIsHiddenWhileASongRunsAndTheSwitchIsSetEveryFrame) {
  // The list is parsed and handed over even with the flag off; only the switch stays off.
  Frame();
  EXPECT_TRUE(Logged("[modifiers] No Background: 8 draw kinds to skip"));
  EXPECT_EQ(Controls().hidden_vertex_keys.size(), 8u);
  EXPECT_FALSE(Controls().hidden_draws_active);
  SetFlag("no_background", "true");
  Frame();
  EXPECT_FALSE(Logged("city hidden")) << "no song";
  // A play state of 4 counts as a running song by itself, with no script name noted.
  SetPlayState(4);
  Frame();
  EXPECT_TRUE(Logged("[modifiers] No Background: city hidden"));
  EXPECT_TRUE(Controls().hidden_draws_active);
  // The switch is turned off from outside, with no change in the module's own inputs. A step that
  // acted only on changes would leave it off.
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
  // This text has no colon, so it parses to an empty list.
  SetFlag("no_background_draws", "nothing");
  ModifiersNoteUiScript("Ingame\\Hud");
  Frame();
  EXPECT_TRUE(Logged("[modifiers] No Background: 0 draw kinds to skip"));
  // The log line follows the flag and the song alone, so it appears a second time here, while the
  // switch also needs a list with entries and stays off.
  EXPECT_EQ(CountLogged("city hidden"), 2u);
  EXPECT_FALSE(Controls().hidden_draws_active);
  // Six frames have run, but the list was parsed only on the first and after its text changed.
  EXPECT_EQ(CountLogged("draw kinds to skip"), 2u) << "parsed again only on a change";
}

TEST_F(NoBackground, OneDrawDumpOnceTheCityHasStayedHiddenForFourSeconds) {
  rex::ManualClock clock(1'000'000'000);
  rex::ScopedClock scoped(clock);
  SetFlag("no_background", "true");
  ModifiersNoteUiScript("Ingame\\GetReady");
  // This frame hides the city and starts the four-second wait.
  Frame();
  clock.Advance(4'000'000'000);
  Frame();
  EXPECT_EQ(Controls().draw_dump_kind, 0u);
  // Exactly 4 s is not enough; one nanosecond more sets off the dump.
  clock.Advance(1);
  Frame();
  EXPECT_EQ(rex::graphics::TakeDrawDumpRequest(), 2u);
  // Leaving the song and entering another starts a new hidden spell, and its 5 s would be enough
  // for a dump if one had not been made already.
  ModifiersNoteUiScript("Main\\Menu");
  Frame();
  ModifiersNoteUiScript("Ingame\\Hud");
  Frame();
  clock.Advance(5'000'000'000);
  Frame();
  EXPECT_EQ(Controls().draw_dump_kind, 0u) << "once per run";
}

// The frame step runs autoplay's, city lighting's and the game volume's
// per-frame work, in that order: each logs its first line of the song.
class NoBackgroundFrameCalls : public NoBackground {
 protected:
  NoBackgroundFrameCalls() { Reset(); }
  // The autoplay and volume flags are not in the list given to the base fixture, so they are put
  // back here.
  ~NoBackgroundFrameCalls() override {
    Reset();
    rex::cvar::internal::ResetSource("autoplay");
    rex::cvar::internal::ResetSource("game_volume");
  }
  static void Reset() {
    internal::ResetAutoplayState();
    internal::ResetSettingsState();
  }
};

TEST_F(NoBackgroundFrameCalls, RunAutoplayThenCityLightingThenTheVolume) {
  SetFlag("autoplay", "true");
  SetFlag("game_volume", "0.5");
  ModifiersNoteUiScript("Ingame\\Hud");
  // Clearing the log leaves only the lines that this one frame writes.
  ClearLog();
  Frame();
  std::vector<std::string> order;
  for (const std::string& line : LoggedWith("")) {
    for (const char* step : {"[autoplay] on during this song", "[city] City Lighting strength", "[settings] game volume"}) {
      if (line.starts_with(step)) order.push_back(step);
    }
  }
  // The whole list is compared, so a step that is missing or logged twice fails as well as one out
  // of order.
  EXPECT_EQ(order, (std::vector<std::string>{"[autoplay] on during this song", "[city] City Lighting strength",
                                             "[settings] game volume"}));
}

// The synthetic city's whole frame on the recorder back-end, with No
// Background's list of draws handed to the graphics layer by the frame step.
class NoBackgroundCity : public zt::guest::testing::SyntheticCityFrameTest, public HostModuleState {
 protected:
  // The frame fixture must stay the first base: bases are built in the order listed, and the
  // module state needs its environment.
  NoBackgroundCity() : HostModuleState(env(), {"no_background", "no_background_draws"}) {
    internal::ResetModifiersState();
    internal::ResetCityLightingState();
  }
  ~NoBackgroundCity() override {
    internal::ResetModifiersState();
    internal::ResetCityLightingState();
  }
  // Each draw of the next frame: its shader keys, primitive and target.
  using Drawn = std::tuple<uint64_t, uint64_t, uint32_t, uint32_t>;
  std::vector<Drawn> FrameDraws() {
    zt::console::RecorderBackend& recorder = zt::console::gfx_model().recorder();
    // The reset makes sure that the frame read below is the one drawn here and not an earlier one.
    recorder.Reset();
    Frame();
    const std::optional<zt::console::RecordedFrame> frame = recorder.last_frame();
    std::vector<Drawn> out;
    if (!frame) return out;
    for (const zt::console::RecordedDraw& d : frame->draws) {
      out.emplace_back(d.vertex_shader_key, d.pixel_shader_key, uint32_t(d.draw.primitive),
                       d.Bound(rex::graphics::BindSlot::kColourTarget).address);
    }
    return out;
  }
  static std::string Pair(uint64_t vertex, uint64_t pixel) {
    // A pair needs 16 + 1 + 16 characters and the terminator, 34 bytes in all.
    char text[40];
    std::snprintf(text, sizeof(text), "%016llX:%016llX", static_cast<unsigned long long>(vertex),
                  static_cast<unsigned long long>(pixel));
    return text;
  }
};

TEST_F(NoBackgroundCity, InASongTheCitysFrameLacksExactlyTheListedDraws) {
  const std::vector<Drawn> all = FrameDraws();
  std::set<std::pair<uint64_t, uint64_t>> kinds;
  for (const Drawn& d : all) kinds.insert({std::get<0>(d), std::get<1>(d)});
  // Three kinds or more ensure that the first and last differ and that there is something besides
  // them to keep.
  ASSERT_GE(kinds.size(), 3u);
  // One pair as it stands, and one by its pixel shader alone.
  const auto first = *kinds.begin(), last = *kinds.rbegin();
  SetFlag("no_background", "true");
  // A vertex key of 0 stands for any vertex shader, so the second entry hides every draw with that
  // pixel shader.
  SetFlag("no_background_draws", Pair(first.first, first.second) + "," + Pair(0, last.second));
  auto listed = [&](const Drawn& d) {
    return (std::get<0>(d) == first.first && std::get<1>(d) == first.second) || std::get<1>(d) == last.second;
  };
  std::vector<Drawn> kept;
  for (const Drawn& d : all) {
    if (!listed(d)) kept.push_back(d);
  }
  // These two guards keep the comparison meaningful: some draws must be listed, and some must
  // remain.
  ASSERT_LT(kept.size(), all.size());
  ASSERT_FALSE(kept.empty());

  UpdateNoBackground(env().base());
  EXPECT_EQ(FrameDraws(), all) << "no song";
  ModifiersNoteUiScript("Ingame\\Hud");
  // The script name only sets the in-song flag; this step carries it to the graphics layer, so it
  // must come before the frame is drawn.
  UpdateNoBackground(env().base());
  // The vectors are compared in order, so the remaining draws must also keep their sequence,
  // primitives and targets.
  EXPECT_EQ(FrameDraws(), kept);
  ModifiersNoteUiScript("Ingame\\LevelComplete");
  UpdateNoBackground(env().base());
  EXPECT_EQ(FrameDraws(), all) << "shown after the song";
}

}  // namespace
}  // namespace ztr::testing
