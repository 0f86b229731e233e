/*
 * Runs Lua calls of the `game.` functions for the two players' saved settings, for music cues and
 * for sounds, and checks what they leave in guest memory or hand to guest code. A test seeds a
 * progress record through SetSettings or sets up the game's state, replaces the guest entries it
 * expects to be reached with recorders, runs the script and compares the stored words or the call
 * log. A refused call shows as zero results with an untouched record or an empty log. Expected
 * volumes are computed with the scales held in the image.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/guest/sound/layered_loops.h"
#include "tests/guest/script/game_bindings_fixture.h"

namespace zt::guest::testing {
namespace {

class GameBindingsRecordsTest : public GameBindingsFixture {
 protected:
  // The arguments follow the order of the script fields style, sfx, music and option. Volumes are
  // given in the record's own scale, so a script sees them multiplied by ReadScale().
  void SetSettings(uint32_t player, uint32_t first, float effects, float music, uint32_t second) {
    Progress(player)->saved.version = first;
    Progress(player)->saved.volumes[0] = effects;
    Progress(player)->saved.volumes[1] = music;
    Progress(player)->saved.optionWord = second;
  }
  // Factor from a stored volume to the script's number; WriteScale() serves the way back. Both
  // come from the image, and the tests do not assume that they are exact inverses.
  float ReadScale() { return image::Read(memory(), image::kRecordReadScale); }
  float WriteScale() { return image::Read(memory(), image::kRecordWriteScale); }
};

TEST_F(GameBindingsRecordsTest, PlayersOtherThanTheTwoRecordsAreRefused) {
  // With the entry recorded, a ClearPlayRecord that got past the player check would leave a line
  // in the log.
  RecordAll({&image::kResetProgressRecordEntry});
  // Both records differ from the defaults (version 1, option 0), so a reset that slipped through
  // would show.
  SetSettings(0, 7, 0.25f, 0.5f, 9);
  SetSettings(1, 7, 0.25f, 0.5f, 9);
  // Numbers on both sides of 0 and 1, wrong types and missing arguments. The text '0' is refused
  // although Lua could convert it to a number.
  const char* calls[] = {
      "game.GetPlayRecordTable(-1)",
      "game.GetPlayRecordTable(2)",
      "game.GetPlayRecordTable('0')",
      "game.ResetPlayRecordSettings(2)",
      "game.ResetPlayRecordSettings(-1)",
      "game.ResetPlayRecordSettings()",
      "game.ClearPlayRecord(2)",
      "game.ClearPlayRecord(-1)",
      "game.ClearPlayRecord(true)",
      "game.SetPlayRecordTable({style = 1}, 2)",
      "game.SetPlayRecordTable({style = 1}, -1)",
      "game.SetPlayRecordTable(1, 0)",
      "game.SetPlayRecordTable()",
  };
  for (const char* call : calls) EXPECT_EQ(Results(call), 0) << call << " " << last_error;
  EXPECT_TRUE(log.calls().empty());
  for (uint32_t p = 0; p < 2; ++p) {
    EXPECT_EQ(Progress(p)->saved.version, 7u);
    EXPECT_EQ(Progress(p)->saved.volumes[1], 0.5f);
    EXPECT_EQ(Progress(p)->saved.optionWord, 9u);
  }
  // A number past 32 bits saturates, so it names no record either.
  EXPECT_EQ(Results("game.GetPlayRecordTable(4294967297)"), 0);
}

TEST_F(GameBindingsRecordsTest, ASettingsResetReadsBackAsTheDefaults) {
  SetSettings(1, 7, 0.25f, 0.5f, 9);
  // These two fields lie outside the four settings, which tells this reset from ClearPlayRecord,
  // whose callee resets the whole record.
  Progress(1)->saved.bestGrades[4] = 3;
  Progress(1)->saved.valid = 0;
  EXPECT_EQ(Results("game.ResetPlayRecordSettings(1)"), 0);
  const float volume = image::Read(memory(), image::kRecordDefaultVolume);
  EXPECT_EQ(Progress(1)->saved.version, 1u);
  EXPECT_EQ(Progress(1)->saved.optionWord, 0u);
  EXPECT_EQ(Progress(1)->saved.volumes[0], volume);
  EXPECT_EQ(Progress(1)->saved.volumes[1], volume);
  // The rest of the record stays.
  EXPECT_EQ(Progress(1)->saved.bestGrades[4], 3);
  EXPECT_EQ(Progress(1)->saved.valid, 0);
  ASSERT_EQ(Run("t = game.GetPlayRecordTable(1)\n"
                "style, sfx, music, option = t.style, t.sfx, t.music, t.option"),
            0)
      << last_error;
  EXPECT_EQ(Number("style"), 1);
  EXPECT_EQ(Number("option"), 0);
  // The product is taken in float and only then widened. A product taken in double could differ in
  // the last bits and fail the exact comparison.
  EXPECT_EQ(Number("sfx"), double(volume * ReadScale()));
  EXPECT_EQ(Number("music"), double(volume * ReadScale()));
}

TEST_F(GameBindingsRecordsTest, ATableWrittenBackScalesBothWays) {
  // The word is signed for the script: -4 is stored as 0xFFFFFFFC, reads as -4 and must reach
  // record 1 with the same bits.
  SetSettings(0, uint32_t(-4), 0.8f, 0.3f, 12);
  ASSERT_EQ(Run("t = game.GetPlayRecordTable(0)\n"
                "style, sfx, music, option = t.style, t.sfx, t.music, t.option\n"
                "game.SetPlayRecordTable(t, 1)"),
            0)
      << last_error;
  const float sfx = 0.8f * ReadScale(), music = 0.3f * ReadScale();
  EXPECT_EQ(Number("style"), -4);
  EXPECT_EQ(Number("sfx"), double(sfx));
  EXPECT_EQ(Number("music"), double(music));
  EXPECT_EQ(Number("option"), 12);
  EXPECT_EQ(int32_t(Progress(1)->saved.version), -4);
  // Each direction rounds once in float, so the expectation repeats both steps instead of
  // comparing with 0.8f.
  EXPECT_EQ(Progress(1)->saved.volumes[0], sfx * WriteScale());
  EXPECT_EQ(Progress(1)->saved.volumes[1], music * WriteScale());
  EXPECT_EQ(Progress(1)->saved.optionWord, 12u);
}

TEST_F(GameBindingsRecordsTest, WithoutAPlayerTheTableGoesToRecordZero) {
  // A second argument that is no number, here 'one', falls back to record 0, whereas the numbers 2
  // and -1 store nothing.
  SetSettings(0, 7, 0.25f, 0.5f, 9);
  SetSettings(1, 7, 0.25f, 0.5f, 9);
  // Settings words saturate; missing fields store 0.
  EXPECT_EQ(Results("game.SetPlayRecordTable({style = 1e12, sfx = 50}, 'one')"), 0);
  EXPECT_EQ(Progress(0)->saved.version, 2147483647u);
  EXPECT_EQ(Progress(0)->saved.volumes[0], 50.0f * WriteScale());
  EXPECT_EQ(Progress(0)->saved.volumes[1], 0.0f);
  EXPECT_EQ(Progress(0)->saved.optionWord, 0u);
  EXPECT_EQ(Progress(1)->saved.version, 7u);
}

TEST_F(GameBindingsRecordsTest, ClearResetsTheWholeRecordOfThatPlayer) {
  // One argument is logged, the record's address, printed as a signed 32-bit number; hence the
  // int32_t casts in the expected lines.
  RecordArgs(image::kResetProgressRecordEntry, 1);
  EXPECT_EQ(Results("game.ClearPlayRecord(1)"), 0);
  // 0.5 is cut to 0, so this call reaches record 0.
  EXPECT_EQ(Results("game.ClearPlayRecord(0.5)"), 0);
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "ResetProgressRecord " + std::to_string(int32_t(core::ProgressRecordAddress(1))),
                         "ResetProgressRecord " + std::to_string(int32_t(core::ProgressRecordAddress(0)))}));
}

TEST_F(GameBindingsRecordsTest, MusicCueTakesOnlyABoolean) {
  // The two logged arguments are the game's address and the boolean as 1 or 0.
  RecordArgs(image::kPauseMusicAndSetStateEntry, 2);
  RecordArgs(image::kResumeMusicForScriptEntry, 2);
  for (const char* call : {"game.MusicCue(nil)", "game.MusicCue(1)", "game.MusicCue()", "game.MusicCue('true')"}) {
    EXPECT_EQ(Results(call), 0) << call;
  }
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Results("game.MusicCue(true)"), 0);
  EXPECT_EQ(Results("game.MusicCue(false)"), 0);
  const std::string g = std::to_string(int32_t(game()));
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"PauseMusicAndSetState " + g + " 1", "ResumeMusicForScript " + g + " 0"}));
}

TEST_F(GameBindingsRecordsTest, MenuSoundsPlayAtTheCurrentUsersEffectsVolume) {
  float volume = 0;
  // The volume arrives in f1. The log line tells whether r3 is the game, then gives the sound from
  // r4 and three words that must be 0.
  Record(image::kPlayGameSoundEntry.address, "", [this, &volume](rex::PPCContext& c) {
    volume = float(c.f[1]);
    log.Add("PlayGameSound " + std::to_string(c.r[3] == game()) + " " + std::to_string(int32_t(c.r[4])) + " " +
            std::to_string(c.r[5]) + std::to_string(c.r[6]) + std::to_string(c.r[7]));
  });
  RecordAll({&image::kPlayProfileSoundEntry});
  // The volume comes from the current player's record and is passed on unscaled.
  SetCurrentPlayer(1);
  SetSettings(1, 1, 0.75f, 0.5f, 0);
  EXPECT_EQ(Results("game.PlayMenuSound(64)"), 0);
  EXPECT_EQ(volume, 0.75f);
  // 84 is the last sound taken: 84.7 is cut to 84, while 85 is refused.
  EXPECT_EQ(Results("game.PlayMenuSound(84.7)"), 0);
  // Only entries of the game's sound table play.
  for (const char* call : {"game.PlayMenuSound(85)", "game.PlayMenuSound(-1)", "game.PlayMenuSound(-3e10)",
                           "game.PlayMenuSound(1e10)", "game.PlayMenuSound('64')"}) {
    EXPECT_EQ(Results(call), 0) << call;
  }
  EXPECT_EQ(Results("game.PlayProfileSound(1)"), 0);
  EXPECT_EQ(Results("game.PlayProfileSound()"), 0);
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"PlayGameSound 1 64 000", "PlayGameSound 1 84 000", "PlayProfileSound"}));
}

TEST_F(GameBindingsRecordsTest, ScriptSoundPlaysOnlyInTheFirstTwoSinglePlayerVariants) {
  RecordAll({&image::kPlayScriptSoundEntry});
  const struct {
    int32_t twoPlayer;
    int32_t singlePlayer;
    bool plays;
  } cases[] = {{-1, 0, true}, {-1, 1, true}, {-1, 2, false}, {-1, 3, false}, {0, -1, false}, {1, 0, false}};
  for (const auto& c : cases) {
    // Cleared for each case, so the count covers one call without and one with an argument, of
    // which at most one may play.
    log.Clear();
    SetupRecord()->twoPlayerVariant = c.twoPlayer;
    SetupRecord()->singlePlayerVariant = c.singlePlayer;
    EXPECT_EQ(Results("game.PlaySound()"), 0);
    EXPECT_EQ(Results("game.PlaySound(1)"), 0);
    EXPECT_EQ(log.count("PlayScriptSound"), c.plays ? 1u : 0u) << c.twoPlayer << " " << c.singlePlayer;
  }
}

TEST_F(GameBindingsRecordsTest, LayeredLoopsTakeTheScriptsNumber) {
  // The game holds the address of this block, and both recorded entries must receive that same
  // address first.
  const uint32_t loops = Block(sizeof(sound::LayeredLoops));
  GameObject()->layeredLoops = loops;
  RecordArgs(image::kLayeredLoopsStartEntry, 2);
  RecordArgs(image::kLayeredLoopsStopEntry, 1);
  const std::string l = std::to_string(int32_t(loops));
  // The start's number goes on unchanged as the loops' mode; only users 0
  // and 1 have a record whose music volume the loops could take.
  for (const char* call : {"game.LayeredLoopsStart(1)", "game.LayeredLoopsStart(65536)", "game.LayeredLoopsStart(2)",
                           "game.LayeredLoopsStart(-1)", "game.LayeredLoopsStart('1')", "game.LayeredLoopsStop(0)",
                           "game.LayeredLoopsStop()"}) {
    EXPECT_EQ(Results(call), 0) << call;
  }
  // The start takes the low 16 bits of its number: 65536 becomes 0, while 2 and -1 name no user
  // and leave no line.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"LayeredLoopsStart " + l + " 1", "LayeredLoopsStart " + l + " 0",
                                               "LayeredLoopsStop " + l}));
  // The selection is the low 16 bits, modulo the ten loops.
  const struct {
    const char* number;
    int32_t selected;
  } selects[] = {{"13", 3}, {"65539", 3}, {"9", 9}, {"-1", 5}};
  // 65539 is 0x10003, whose low half is 3. For -1 the low half is 65535, taken as unsigned, and
  // 65535 modulo 10 is 5.
  for (const auto& s : selects) {
    EXPECT_EQ(Results(std::string("game.LayeredLoopsSelect(") + s.number + ")"), 0);
    EXPECT_EQ(memory().View<sound::LayeredLoops>(loops)->selected, s.selected) << s.number;
  }
  // A text is refused even when it reads as a number, so the 5 of the last case stays.
  EXPECT_EQ(Results("game.LayeredLoopsSelect('2')"), 0);
  EXPECT_EQ(memory().View<sound::LayeredLoops>(loops)->selected, 5);
}

}  // namespace
}  // namespace zt::guest::testing
