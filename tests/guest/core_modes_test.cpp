// The mode start, the mode entries and the track music selection.
#include <optional>

#include "console/crt/platform_string.h"
#include "console/exports.h"
#include "console/platform.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/modes.h"
#include "game/guest/sound/sound_services.h"
#include "runtime/rex/ppc/call.h"
#include "tests/guest/core_fixture.h"

namespace zt::guest::testing {
namespace {

using core::GameSetup;

// Checks how a mode change is sequenced by putting recorders in place of the functions the mode
// code calls and comparing the log they leave. The fixture installs recorders for every test; each
// adds its name to the shared log, and some add their arguments as a further entry. The tests then
// either run the real mode start, or record over it to see what its callers write in the setup
// record and which mode they pass. The last test follows a track name to the folder string in the
// music stream. Cases share one log and one setup record, so each clears or presets what it
// checks.
class ModesTest : public CoreTest {
 protected:
  ModesTest() {
    Record(image::kResetFaderEntry);
    Record(image::kEnterPlayEntry, [this](rex::PPCContext& c) { log.Add("from play " + std::to_string(c.r[4])); });
    Record(image::kPrepareSongMusicEntry);
    Record(image::kVisualizerSetupEntry);
    Record(image::kUpdateTimersEntry, [this](rex::PPCContext& c) { log.Add("value " + std::to_string(c.f[1])); });
    // Logs r3 to r6 before answering, because the answer of 0 goes back in r3 and overwrites the
    // first argument.
    Record(console::addr::kSysSetMusicPlayerOutput, "music output", [this](rex::PPCContext& c) {
      log.Add(std::to_string(c.r[3]) + " " + std::to_string(c.r[4]) + " " + std::to_string(c.r[5]) + " " +
              std::to_string(c.r[6]));
      c.r[3] = 0;
    });
  }
  GameSetup* s() { return memory().View<GameSetup>(setup()); }
};

TEST_F(ModesTest, StartModePreparesEachMode) {
  // The expected float is widened to double and printed with std::to_string because the recorder
  // prints the register the same way; the two texts therefore match to six decimals.
  const std::string timers = "value " + std::to_string(double(image::Read(memory(), image::kClearedFieldFloat)));
  const std::string output = std::to_string(image::Read(image::kMusicOutputCallback)) + " 0 1 0";
  struct Case {
    uint32_t previous, mode;
    std::vector<std::string> calls;
    bool saver_on;
  };
  // The argument of EnterPlay depends on the mode being left: coming from 1 or 2 it is 0, while
  // starting mode 0 from mode 0 gives 1. Mode 5 has no preparation of its own, so only the timers
  // are updated.
  const Case cases[] = {
      {1, 0, {"ResetFader", "EnterPlay", "from play 0", "UpdateTimers", timers}, true},
      {2, 0, {"ResetFader", "EnterPlay", "from play 0", "UpdateTimers", timers}, true},
      {0, 0, {"ResetFader", "EnterPlay", "from play 1", "UpdateTimers", timers}, true},
      {0, 1, {"PrepareSongMusic", "UpdateTimers", timers}, true},
      {1, 2, {"music output", output, "VisualizerSetup", "UpdateTimers", timers}, false},
      {1, 5, {"UpdateTimers", timers}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.previous << " -> " << c.mode);
    log.Clear();
    // Each case begins with the screen saver on, so the off state expected for mode 2 can only
    // come from the mode start.
    console::platform().SetScreenSaver(true);
    s()->mode = c.previous;
    // Preset to 1 so that the clearing shows: starting mode 1 resets it to 0 and the other modes
    // in the table leave it.
    memory().View<core::Game>(game())->presenceDone = 1;
    core::StartMode(ctx(), game(), c.mode);
    EXPECT_EQ(s()->mode, c.mode);
    EXPECT_EQ(log.calls(), c.calls);
    EXPECT_EQ(console::platform().screen_saver_enabled(), c.saver_on);
    EXPECT_EQ(memory().View<core::Game>(game())->presenceDone, c.mode == 1 ? 0 : 1);
  }
}

TEST_F(ModesTest, EntriesWriteThePlaySetUpAndStartTheirMode) {
  uint32_t started_game = 0;
  // Recording over the mode start keeps the entries from running it, so the setup record still
  // holds exactly what the entry wrote when the checks read it.
  Record(image::kStartMode, [&](rex::PPCContext& c) {
    started_game = uint32_t(c.r[3]);
    log.Add("mode " + std::to_string(c.r[4]));
  });
  struct Case {
    const image::Address* entry;
    int32_t players, single, two;
    uint8_t mode_flag, music_effect;
    // Compared with loopCount: 55 where the entry leaves it, 0 where it clears it, and 1234 where
    // it stores its own argument.
    uint32_t mode_argument;
    uint8_t options_byte;
    uint8_t visualizer_option;
    uint32_t mode;
  };
  // 55, 0 and 9 are what the record held before: the entry left them.
  const Case cases[] = {
      {&image::kGameSetupSelectMode0Entry, 1, 0, -1, 0, 0, 55, 0, 9, 0},
      {&image::kGameSetupSelectMode1Entry, 1, 1, -1, 1, 1, 0, 0, 9, 0},
      {&image::kGameSetupSelectMode2Entry, 1, 2, -1, 0, 0, 55, 1, 9, 0},
      {&image::kGameSetupSelectMode3Entry, 1, 3, -1, 0, 0, 55, 1, 9, 0},
      {&image::kGameSetupSelectTwoPlayer0Entry, 2, -1, 0, 1, 1, 1234, 0, 9, 0},
      {&image::kGameSetupSelectTwoPlayer1Entry, 2, -1, 1, 0, 0, 55, 0, 9, 0},
      {&image::kGameSetupSelectVisualizerAEntry, 0, -1, -1, 1, 0, 55, 0, 1, 2},
      {&image::kGameSetupSelectVisualizerBEntry, 0, -1, -1, 1, 0, 55, 0, 0, 2},
  };
  const uint32_t options_byte = image::Read(image::kOptionsVariantByte);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry->role);
    log.Clear();
    s()->loopCount = 55;
    s()->visualizerOption = 9;
    // No row expects 7, so a 0 or 1 found afterwards in either flag must have been written by the
    // entry.
    s()->modeFlag = 7;
    s()->musicEffectOn = 7;
    memory().Write<uint8_t>(options_byte, 0);
    rex::Call(ctx(), image::Read(*c.entry), 1234u);  // only the two-player entry reads it
    EXPECT_EQ(s()->playerCount, c.players);
    EXPECT_EQ(s()->singlePlayerVariant, c.single);
    EXPECT_EQ(s()->twoPlayerVariant, c.two);
    EXPECT_EQ(s()->modeFlag, c.mode_flag);
    EXPECT_EQ(s()->musicEffectOn, c.music_effect);
    EXPECT_EQ(s()->loopCount, c.mode_argument);
    EXPECT_EQ(memory().Read<uint8_t>(options_byte), c.options_byte);
    EXPECT_EQ(s()->visualizerOption, c.visualizer_option);
    EXPECT_EQ(log.calls(), (std::vector<std::string>{"StartMode", "mode " + std::to_string(c.mode)}));
    EXPECT_EQ(started_game, game());
  }
}

TEST_F(ModesTest, PlayFromMenuAndBackToTheFrontEnd) {
  Record(image::kStartMode, [&](rex::PPCContext& c) { log.Add("mode " + std::to_string(c.r[4])); });
  s()->mode = 1;
  s()->playerCount = 2;
  s()->twoPlayerVariant = 1;
  // Goes to mode 0 without the mode start. It passes 1 to EnterPlay although the mode before was
  // 1, where a mode start would pass 0.
  core::StartPlayFromMenu(ctx());
  EXPECT_EQ(s()->mode, 0u);
  // No mode start: the fader, the screen saver and the timers are not touched.
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"EnterPlay", "from play 1"}));

  log.Clear();
  core::ReturnToFrontEnd(ctx());
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"StartMode", "mode 1"}));
  // The player count and variant chosen earlier must survive the return to the front end.
  EXPECT_EQ(s()->playerCount, 2);
  EXPECT_EQ(s()->twoPlayerVariant, 1);
}

TEST_F(ModesTest, TrackMusicSelection) {
  uint32_t stream = Block(sound::kMusicStreamSize);
  console::StringInit(ctx(), stream + sound::kMusicStreamFolder);
  memory().View<core::Game>(game())->musicStream = stream;
  uint32_t pack = Block(64);
  console::StringInit(ctx(), pack + 32);
  console::StringAssign(ctx(), pack + 32, "dlc3:\\Songs\\");
  // The selection finds the pack through the first word of the track and the folder string 32
  // bytes into the pack, so plain blocks with just these two fields stand in for full records.
  uint32_t with_pack = Block(64);
  memory().Write<uint32_t>(with_pack, pack);
  // Nothing is written here: the row relies on the first word of a new block reading as 0, meaning
  // no pack.
  uint32_t without_pack = Block(64);
  uint32_t name = Block(16);
  memory().WriteCString(name, "Bolero");

  struct Case {
    const char* what;
    uint32_t track;
    std::vector<std::string> calls;
    const char* folder;
  };
  // The order of rows matters. The stream's folder is not cleared between cases, so the row that
  // fills it has to come after the two that expect it empty.
  const Case cases[] = {
      {"unknown track", 0, {"CatalogueFindTrack"}, ""},
      {"track without a pack", without_pack, {"CatalogueFindTrack"}, ""},
      {"track of a pack", with_pack, {"CatalogueFindTrack", "MusicStreamResetEntry", "FormatPathString"}, "dlc3:\\Songs\\"},
  };
  Record(image::kMusicStreamResetEntryEntry);
  Record(image::kFormatPathStringEntry, [&](rex::PPCContext& c) {
    EXPECT_EQ(uint32_t(c.r[3]), stream);
    EXPECT_EQ(Text(uint32_t(c.r[4])), "Bolero");
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.Clear();
    // Recorded again in every round because the answer is the track of the current case; the
    // address of the catalogue is checked first, since the answer replaces it in r3.
    Record(image::kCatalogueFindTrackEntry, [&](rex::PPCContext& x) {
      EXPECT_EQ(uint32_t(x.r[3]), image::Read(image::kSongCatalogue));
      x.r[3] = c.track;
    });
    core::SelectTrackMusic(ctx(), name);
    EXPECT_EQ(log.calls(), c.calls);
    EXPECT_EQ(console::StringRead(memory(), stream + sound::kMusicStreamFolder), c.folder);
  }
}

}  // namespace
}  // namespace zt::guest::testing
