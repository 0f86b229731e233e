/*
 * Drives the Lua game module with scripts and checks the guest records behind it: the game setup,
 * the game object and the progress records, along with the script's own GameOptions table. Tests
 * write fields straight into guest memory, run a binding, then read the fields back or compare the
 * logged entry calls in order. Recorders take the place of the mode and play entries, so a started
 * mode shows only as a line in the log. Records and log persist within a test, so loops whose
 * cases write to them set them again first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/guest/core/first_notice.h"
#include "runtime/rex/logging.h"
#include "tests/guest/script/game_bindings_fixture.h"

namespace zt::guest::testing {
namespace {

class GameBindingsTest : public GameBindingsFixture {
 protected:
  // The game option as the script sees it: "nil", "true" or "false".
  std::string GameOption() {
    // tostring keeps a missing field ("nil") apart from false. GameOptions must be a table here,
    // since indexing nil would raise and fail the check.
    EXPECT_EQ(Run("option = tostring(GameOptions.playing)"), 0) << last_error;
    return Global("option");
  }
  // Recorders at the mode entries and the track's music; the two-player
  // entry logs its argument, the music its track name.
  void RecordModeEntries() {
    RecordAll({&image::kGameSetupSelectMode0Entry, &image::kGameSetupSelectMode1Entry,
               &image::kGameSetupSelectMode2Entry, &image::kGameSetupSelectMode3Entry,
               &image::kGameSetupSelectTwoPlayer1Entry, &image::kGameSetupSelectVisualizerAEntry,
               &image::kGameSetupSelectVisualizerBEntry});
    // The recorder's own name is empty because it adds a line with the argument; Calls() drops the
    // empty ones.
    Record(image::kGameSetupSelectTwoPlayer0Entry.address, "",
           [this](rex::PPCContext& c) { log.Add("GameSetupSelectTwoPlayer0 " + std::to_string(int32_t(c.r[3]))); });
    Record(image::kSelectTrackMusicEntry.address, "",
           [this](rex::PPCContext& c) { log.Add("SelectTrackMusic " + Text(uint32_t(c.r[3]))); });
  }
};

TEST_F(GameBindingsTest, EachModeKindReadsPreparesAndStartsItsOwn) {
  RecordModeEntries();
  // `level` and `second` say whether the level and the second player's flags are copied. Kinds 4
  // and 5 alone use the second player, and 6 and 9 select no track. Kinds 2, 3, 12 and -1 select
  // the track but start no mode and leave the option unset; kind 2 still copies the level.
  const struct {
    int kind;
    bool level;
    bool second;
    std::vector<std::string> calls;
    const char* option;
  } cases[] = {
      {0, true, false, {"SelectTrackMusic Song", "GameSetupSelectMode0"}, "true"},
      {1, true, false, {"SelectTrackMusic Song", "GameSetupSelectMode1"}, "true"},
      {2, true, false, {"SelectTrackMusic Song"}, "nil"},
      {3, false, false, {"SelectTrackMusic Song"}, "nil"},
      {4, true, true, {"SelectTrackMusic Song", "GameSetupSelectTwoPlayer1"}, "true"},
      {5, true, true, {"SelectTrackMusic Song", "GameSetupSelectTwoPlayer0 77"}, "true"},
      {6, false, false, {"GameSetupSelectVisualizerB"}, "true"},
      {7, true, false, {"SelectTrackMusic Song", "GameSetupSelectMode2"}, "true"},
      {8, true, false, {"SelectTrackMusic Song", "GameSetupSelectMode3"}, "true"},
      {9, false, false, {"GameSetupSelectVisualizerA"}, "false"},
      {12, false, false, {"SelectTrackMusic Song"}, "nil"},
      {-1, false, false, {"SelectTrackMusic Song"}, "nil"},
  };
  for (const auto& c : cases) {
    log.Clear();
    // 9 and 0xEE occur in no description below, so a field that was left alone can be told from
    // one that was written.
    SetupRecord()->level = 9;
    SetupRecord()->playerFlags[0] = 0xEE;
    SetupRecord()->playerFlags[1] = 0xEE;
    // A fresh table for each case: "nil" then means that this call stored nothing, and not that an
    // earlier value was kept.
    ASSERT_EQ(Run("GameOptions = {}"), 0);
    EXPECT_EQ(Results("game.StartGameMode({track = 'Song', kind = " + std::to_string(c.kind) +
                      ", player1 = 3, player2 = 4, level = 2, argument = 77}, 'ignored')"),
              0)
        << c.kind << " " << last_error;
    EXPECT_EQ(Calls(), c.calls) << c.kind;
    EXPECT_EQ(SetupRecord()->level, c.level ? 2 : 9) << c.kind;
    // The first player's flags are copied for each kind in the table, even for one that starts no
    // mode.
    EXPECT_EQ(SetupRecord()->playerFlags[0], 3) << c.kind;
    EXPECT_EQ(SetupRecord()->playerFlags[1], c.second ? 4 : 0xEE) << c.kind;
    EXPECT_EQ(GameOption(), c.option) << c.kind;
  }
}

TEST_F(GameBindingsTest, DescriptionNumbersConvertAsTheirFieldsSay) {
  RecordModeEntries();
  // Flags saturate to 32 bits and keep the low 8; the level wraps.
  EXPECT_EQ(Results("game.StartGameMode({track = 'Song', kind = 4, player1 = 257, player2 = 4294967297, "
                    "level = 4294967297})"),
            0);
  EXPECT_EQ(SetupRecord()->playerFlags[0], 1);
  EXPECT_EQ(SetupRecord()->playerFlags[1], 255);
  EXPECT_EQ(SetupRecord()->level, 1);
  // A number as the track name is its text; no track name selects no track.
  log.Clear();
  // Kind 3 starts no mode, so this call logs just the music. The next has no track and no level,
  // yet starts mode 0: a missing level counts as one in range.
  EXPECT_EQ(Results("game.StartGameMode({track = 12, kind = 3})"), 0);
  EXPECT_EQ(Results("game.StartGameMode({kind = 0})"), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SelectTrackMusic 12", "GameSetupSelectMode0"}));
}

TEST_F(GameBindingsTest, ALevelOutsideTheThreeStartsNoModeAndIsWarnedOfOnce) {
  RecordModeEntries();
  core::ResetFirstNotices();
  rex::LogCapture capture;
  for (const char* level : {"3", "-1", "3"}) {
    log.Clear();
    // The level starts at a valid value and the flags at 0xEE, to show that a refused description
    // changes neither.
    SetupRecord()->level = 1;
    SetupRecord()->playerFlags[0] = 0xEE;
    EXPECT_EQ(Results(std::string("game.StartGameMode({track = 'Song', kind = 0, player1 = 3, level = ") + level + "})"),
              0);
    // Not even the track is selected: a bad level refuses the whole description.
    EXPECT_EQ(Calls(), std::vector<std::string>{}) << level;
    EXPECT_EQ(SetupRecord()->level, 1) << level;
    EXPECT_EQ(SetupRecord()->playerFlags[0], 0xEE) << level;
  }
  size_t warnings = 0;
  for (const rex::LoggedLine& line : capture.lines()) {
    if (line.message.find("game.StartGameMode was given level") != std::string::npos) ++warnings;
  }
  EXPECT_EQ(warnings, 2u);  // 3 and -1, each once
  EXPECT_TRUE(capture.Contains("level -1, outside the levels 0 to 2: no mode is started"));
}

TEST_F(GameBindingsTest, WrongArgumentsDoNothing) {
  RecordModeEntries();
  RecordAll({&image::kStartPlayFromMenuEntry, &image::kReturnToFrontEndEntry, &image::kApplyPlayStateCommandEntry,
             &image::kPlayerSlotAtEntry, &image::kPlayerSlotOptionEntry, &image::kPlayerSlotTableValueEntry});
  // GameObjectCall without arguments would clear this count. The calls with 0 and nil must leave
  // it, as an explicit nil is an argument too.
  GameObject()->winCounts[0] = 5;
  const char* calls[] = {
      "game.StartGameMode()",       "game.StartGameMode('t')", "game.GameObjectCall(0)", "game.GameObjectCall(nil)",
      "game.GetPlayerFlags('0')",   "game.GetPlayerFlags()",   "game.GetPlayerTable(1)", "game.GetOptionFlagA(nil)",
      "game.GetOptionFlagB(false)", "game.GetOptionFlagC({})", "game.SetOptionFlag(1)",  "game.SetOptionFlag()",
  };
  for (const char* call : calls) EXPECT_EQ(Results(call), 0) << call << " " << last_error;
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(GameObject()->winCounts[0], 5u);
}

TEST_F(GameBindingsTest, PlayStartsLeavesAndTakesTheStateCommand) {
  RecordAll({&image::kStartPlayFromMenuEntry, &image::kReturnToFrontEndEntry});
  // Logs whether the game object was passed, then the command, so "ApplyPlayStateCommand 1 1"
  // means the right object and command 1.
  Record(image::kApplyPlayStateCommandEntry.address, "", [this](rex::PPCContext& c) {
    log.Add("ApplyPlayStateCommand " + std::to_string(c.r[3] == game()) + " " + std::to_string(c.r[4]));
  });
  const uint32_t session = Block(256);
  Record(image::kLiveSessionRequestEntry.address, "", [this, session](rex::PPCContext& c) {
    log.Add(std::string("LiveSessionRequest") + (c.r[3] == session ? " session" : " other"));
  });
  // Always: arguments are ignored.
  ASSERT_EQ(Run("GameOptions = {playing = true}"), 0);
  EXPECT_EQ(Results("game.StartPlay(1)"), 0);
  EXPECT_EQ(Results("game.PlayStateCommand('x')"), 0);
  EXPECT_EQ(Results("game.QuitPlay()"), 0);
  EXPECT_EQ(GameOption(), "false");
  // The first QuitPlay ran without a live session and made no request. With one set, the request
  // follows the return to the front end and is given that session.
  GameObject()->liveSession = session;
  ASSERT_EQ(Run("GameOptions = {playing = true}"), 0);
  EXPECT_EQ(Results("game.QuitPlay(5)"), 0);
  EXPECT_EQ(GameOption(), "false");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"StartPlayFromMenu", "ApplyPlayStateCommand 1 1", "ReturnToFrontEnd",
                                               "ReturnToFrontEnd", "LiveSessionRequest session"}));
  // Without the option's table nothing is stored and nothing fails.
  EXPECT_EQ(Run("GameOptions = 5\ngame.QuitPlay()\nassert(GameOptions == 5)\nGameOptions = nil\ngame.QuitPlay()"), 0)
      << last_error;
  // The stack must be level again also when GameOptions was a number or nil.
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(GameBindingsTest, GameObjectCallClearsBothCountersOnlyWithoutArgument) {
  GameObject()->winCounts[0] = 4;
  GameObject()->winCounts[1] = 9;
  // It is the presence of an argument that counts, not its value: even 0 makes the call do
  // nothing.
  EXPECT_EQ(Results("game.GameObjectCall(0)"), 0);
  EXPECT_EQ(GameObject()->winCounts[1], 9u);
  EXPECT_EQ(Results("game.GameObjectCall()"), 0);
  EXPECT_EQ(GameObject()->winCounts[0], 0u);
  EXPECT_EQ(GameObject()->winCounts[1], 0u);
}

TEST_F(GameBindingsTest, PlayerFlagsReadOneOfTheTwoSlots) {
  // The limit is read from the image, and the cases lie on it and half a unit to either side.
  const float threshold = image::Read(memory(), image::kPlayerReadyThreshold);
  SetupRecord()->singlePlayerVariant = 0;  // the slot's own speed value counts
  // A slot is ready when its option is 0 and its value is at least the threshold, so equality
  // passes and a set option overrides a high value. The slot number is cut toward zero and wraps
  // to 16 bits: 65537 is slot 1, and 65538 is 2, which does not exist.
  const struct {
    const char* slot;
    uint32_t read;
    uint8_t option;
    float value;
    const char* flags;  // ready, option; "none" for no values
  } cases[] = {
      {"0", 0, 0, threshold + 0.5f, "true false"},
      {"1", 1, 0, threshold, "true false"},
      {"0", 0, 0, threshold - 0.5f, "false false"},
      {"1", 1, 1, threshold + 0.5f, "false true"},
      {"65537", 1, 0, threshold + 0.5f, "true false"},
      {"1.9", 1, 0, threshold + 0.5f, "true false"},
      {"2", 0, 0, 0, "none"},
      {"-1", 0, 0, 0, "none"},
      {"65538", 0, 0, 0, "none"},
  };
  for (const auto& c : cases) {
    // Both slots are first made not ready, then the one to be read gets the case's values. A case
    // that expects ready would fail if the other slot were read.
    for (auto& slot : SetupRecord()->slots) {
      slot.option = 1;
      slot.speedValue = threshold - 1.0f;
    }
    SetupRecord()->slots[c.read].option = c.option;
    SetupRecord()->slots[c.read].speedValue = c.value;
    // The first call counts the results, the second fetches the table. When there are none, t is
    // nil, and the test of n keeps the script from indexing it.
    ASSERT_EQ(Run(std::string("n = select('#', game.GetPlayerFlags(") + c.slot +
                  "))\n"
                  "t = game.GetPlayerFlags(" +
                  c.slot + ")\nflags = n == 0 and 'none' or tostring(t.ready) .. ' ' .. tostring(t.option)"),
              0)
        << c.slot << " " << last_error;
    EXPECT_EQ(Global("flags"), c.flags) << c.slot;
  }
}

TEST_F(GameBindingsTest, SetUpAndCurrentRecordFlagsReachTheScript) {
  // The script must see -3, so the unsigned field is read as signed.
  SetupRecord()->loopCount = uint32_t(-3);
  // 2 and not 1: a value other than zero has to arrive as the Lua boolean true, since the script
  // compares with == true.
  SetupRecord()->hitSeen = 2;
  SetCurrentPlayer(1);
  Progress(1)->newBest = 1;
  Progress(1)->saved.valid = 0;
  // Record 0 holds the opposite of record 1, so reading the wrong player's record would make
  // GetOptionFlagC true.
  Progress(0)->saved.valid = 1;
  EXPECT_EQ(Run("assert(game.GetPlayerTable().argument == -3)\n"
                "assert(game.GetOptionFlagA() == true)\n"
                "assert(game.GetOptionFlagB() == true)\n"
                "assert(game.GetOptionFlagC() == false)\n"
                "game.SetOptionFlag(true)\n"
                "assert(game.GetOptionFlagC() == true)"),
            0)
      << last_error;
  EXPECT_EQ(Progress(1)->saved.valid, 1);
  EXPECT_EQ(Run("game.SetOptionFlag(false)"), 0);
  EXPECT_EQ(Progress(1)->saved.valid, 0);
  // Both writes went to the current player's record alone.
  EXPECT_EQ(Progress(0)->saved.valid, 1);
  SetupRecord()->hitSeen = 0;
  Progress(1)->newBest = 0;
  EXPECT_EQ(Run("assert(game.GetOptionFlagA() == false and game.GetOptionFlagB() == false)"), 0) << last_error;
}

TEST_F(GameBindingsTest, ACurrentPlayerOtherThanZeroOrOneTakesRecordZero) {
  // Where a third record would lie, past the two.
  const uint32_t past = core::ProgressRecordAddress(2) + uint32_t(offsetof(core::ProgressRecord, saved.valid));
  const uint8_t before = memory().Read<uint8_t>(past);
  // 2 would be the first index past the two records, and 0xFFFFFFFF is -1 when read as signed,
  // which would lie before them.
  for (uint32_t player : {2u, 3u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(player);
    SetCurrentPlayer(player);
    // Both are cleared in each pass, so the 1 found in record 0 comes from this player's call.
    Progress(0)->saved.valid = 0;
    Progress(1)->saved.valid = 0;
    EXPECT_EQ(Run("game.SetOptionFlag(true)"), 0) << last_error;
    EXPECT_EQ(Progress(0)->saved.valid, 1);
    EXPECT_EQ(Progress(1)->saved.valid, 0);
    EXPECT_EQ(memory().Read<uint8_t>(past), before);
  }
}

}  // namespace
}  // namespace zt::guest::testing
