// The song state each frame, and the results, achievement bits and
// progress of a finished song.
#include <cstring>

#include "game/guest/core/catalogue.h"
#include "game/guest/gameplay/player_calls.h"
#include "game/guest/gameplay/song_state.h"
#include "game/guest/sound/music_stream_setup.h"
#include "tests/guest/end_of_play/end_of_play_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;
using core::CataloguePack;
using core::CatalogueTrack;

class SongStateTest : public EndOfPlayTest {
 protected:
  // The same value serves two rules: 0 means the player ran out and the song goes to the outro,
  // while 1.0 is enough for a trigger to start the option mode.
  void SetSpeed(uint32_t p, float v) { Setup()->slots[p].speedValue = v; }
  // The set-up record's results fields.
  float Mean() const { return SetupAt<float>(140); }
  // The same word as `kSetupRating`; the unknown-song test writes it through that name and reads
  // it back here.
  int32_t Rating() const { return SetupAt<int32_t>(156); }
  uint32_t Bits() const { return Setup()->pendingAchievements; }
  // `graded` includes the misses, so hits are graded minus misses. The hit percentage divides hits
  // by graded, and the mean accuracy divides the sum by hits alone.
  void Graded(uint32_t p, uint32_t graded, uint32_t misses, float accuracy_sum) {
    Setup()->hitCounts[p] = graded;
    Setup()->playCounters[p] = misses;
    Setup()->hitValueSums[p] = accuracy_sum;
  }
};

// All three conditions are set before a single update. The frame must handle them in a fixed
// order, because the outro works on values that the loop pass and the finish have just changed.
TEST_F(SongStateTest, LoopPassMusicEndAndSpeedOutInOneFrameFinishThenEnterTheOutro) {
  memory().View<sound::MusicStream>(stream)->wrapped = 1;
  at_end = 1;
  SetSpeed(0, 0.0f);  // ran out
  Setup()->musicEffectOn = 1;
  Setup()->pauseState = 1;
  SetSetupAt<float>(kSetupPitch, 1.0f);  // tempo 120 x 2^1
  SetSetupAt<int32_t>(kSetupLoopPass, 2);
  memory().Write<float>(game() + kGamePlayClock, 33.0f);
  memory().Write<uint8_t>(game() + kGameLoopFlag, 1);
  Holder()->musicRunning = 1;

  UpdateSongState(ctx(), game());

  EXPECT_EQ(Setup()->playState, uint32_t(kPlayOutro));
  // The exact list fixes the order: the pass is counted first, then the song finishes, then the
  // outro starts. The play state therefore passes through the finish and ends the frame at the
  // outro.
  EXPECT_EQ(events, (std::vector<std::string>{"LoopPassed", "SongEnd", "SongOutro"}));
  EXPECT_EQ(SetupAt<int32_t>(kSetupLoopPass), 3);
  EXPECT_EQ(SetupAt<int32_t>(kSetupTempo), 240);
  EXPECT_EQ(SetupAt<int32_t>(kSetupLoopPasses), 2);  // the outro keeps one pass less
  EXPECT_EQ(SetupAt<float>(kSetupRunTime), 33.0f);
  EXPECT_EQ(memory().Read<uint64_t>(game() + kGameLastCounter), 0xABCDu);
  EXPECT_EQ(Setup()->pauseState, 0u);
  EXPECT_EQ(memory().Read<uint8_t>(game() + kGameLoopFlag), 0);
  EXPECT_EQ(Holder()->musicRunning, 0);
  // Both resets come from the finish. The outro command queues its event without resetting a slot,
  // so a count of 4 would mean the reset ran twice.
  EXPECT_EQ(log.count("ResetPlayerSlot"), 2u);
  EXPECT_EQ(log.count("CatalogueFindTrack") > 0, true);  // the results ran
}

// With one player only slot 0 counts; with two, either slot at 0 is enough. Either option byte
// alone turns the rule off, even when player 0 has run out.
TEST_F(SongStateTest, SpeedOutDependsOnPlayersVariantAndOptions) {
  struct Case {
    int32_t players, variant;
    float speed0, speed1;
    uint8_t options8, options33;
    bool outro;
  } cases[] = {
      {1, 0, 0.0f, 0.5f, 0, 0, true},   {1, 0, 0.5f, 0.0f, 0, 0, false},  // one player: only player 0
      {2, -1, 0.5f, 0.0f, 0, 0, true},  {2, -1, 0.0f, 0.5f, 0, 0, true},
      {2, -1, 0.5f, 0.5f, 0, 0, false}, {1, 0, 0.0f, 0.5f, 1, 0, false},  // switched off
      {1, 0, 0.0f, 0.5f, 0, 1, false},
  };
  const uint32_t options = image::Read(image::kOptionsBlock);
  for (const Case& c : cases) {
    // A case that reaches the outro leaves that state behind, so each case has to put the song
    // back into play first.
    Setup()->playState = 1;
    Setup()->playerCount = c.players;
    Setup()->singlePlayerVariant = c.variant;
    SetSpeed(0, c.speed0);
    SetSpeed(1, c.speed1);
    memory().Write<uint8_t>(options + kOptionsSpeedOutOffA, c.options8);
    memory().Write<uint8_t>(options + kOptionsSpeedOutOffB, c.options33);
    UpdateSongState(ctx(), game());
    EXPECT_EQ(Setup()->playState, c.outro ? uint32_t(kPlayOutro) : uint32_t(kPlaySong))
        << c.players << " players, speeds " << c.speed0 << "/" << c.speed1;
  }
  // Variant 3 reads every slot's speed from the variant maximum.
  Setup()->playState = 1;
  Setup()->playerCount = 1;
  Setup()->singlePlayerVariant = 3;
  // The last case left the second option byte at 1. Uncleared, it would keep the song going by
  // itself and hide whether variant 3 ignores the slot's speed.
  memory().Write<uint8_t>(options + kOptionsSpeedOutOffA, 0);
  memory().Write<uint8_t>(options + kOptionsSpeedOutOffB, 0);
  // In variant 0 this zero ends the song, as in the first case of the table. Here the song must go
  // on.
  SetSpeed(0, 0.0f);
  UpdateSongState(ctx(), game());
  EXPECT_EQ(Setup()->playState, uint32_t(kPlaySong));
}

TEST_F(SongStateTest, TriggersStartTheOptionModeOnlyWhenReady) {
  // The flag value selects the controller to ask: player 0 is given controller 2, so the press has
  // to be looked up there and not under the player's own number.
  Setup()->playerFlags[0] = 2;
  pressed = {{Controller(2), kControlRightTrigger}};
  SetSpeed(0, 0.9f);  // below the threshold
  UpdateSongState(ctx(), game());
  EXPECT_EQ(Setup()->slots[0].option, 0);

  SetSpeed(0, 1.0f);
  // `pressed` stays set between updates, so the trigger counts as pressed in every frame of this
  // test. Only the speed value changed from 0.9 to 1.0, and that alone lets the mode start.
  UpdateSongState(ctx(), game());
  EXPECT_EQ(Setup()->slots[0].option, 1);
  EXPECT_EQ(Setup()->songEndSeen, 1);
  EXPECT_EQ(log.count("StopPlayerSlotCue"), 1u);
  UpdateSongState(ctx(), game());  // already in the option mode
  EXPECT_EQ(log.count("StopPlayerSlotCue"), 1u);

  // A player without a controller presses nothing, and nothing is asked.
  Setup()->slots[0].option = 0;
  // 255 stands for no controller. The speed value is still 1.0 and the press is still set, so the
  // missing controller is the only thing that can keep the mode from starting.
  Setup()->playerFlags[0] = 255;
  log.Clear();
  UpdateSongState(ctx(), game());
  EXPECT_EQ(log.count("WasControlPressed"), 0u);
  EXPECT_EQ(Setup()->slots[0].option, 0);
}

TEST_F(SongStateTest, VariantThreeNeedsTheFirstPackAndATriggerEndsTheOptionEarly) {
  Setup()->singlePlayerVariant = 3;
  Setup()->slots[0].option = 1;
  pressed = {{Controller(0), kControlLeftTrigger}};
  UpdateSongState(ctx(), game());
  EXPECT_EQ(log.count("EndPlayerOption"), 0u);  // not allowed without the flag

  // The gate is read from player 0's progress record, not from the set-up record. It is the same
  // bit that completing the first pack stores there, so an unlock in one song opens this mode in a
  // later one.
  memory().Write<uint32_t>(core::ProgressRecordAddress(0) + kProgressFlagWord, kFirstPackOpenFlag);
  UpdateSongState(ctx(), game());
  // The press ends it; below the threshold it does not start again.
  EXPECT_EQ(log.count("EndPlayerOption"), 1u);
  EXPECT_EQ(log.count("StopPlayerSlotCue"), 0u);

  // With the slot's value at the threshold the same press ends it and
  // starts it again at once; variant 3 does not mark the song.
  Setup()->slots[0].option = 1;
  SetSpeed(0, 1.0f);
  UpdateSongState(ctx(), game());
  EXPECT_EQ(log.count("EndPlayerOption"), 2u);
  EXPECT_EQ(log.count("StopPlayerSlotCue"), 1u);
  EXPECT_EQ(Setup()->slots[0].option, 1);
  // In variant 0 the same start sets this mark to 1, and it later takes part in the achievement
  // bits.
  EXPECT_EQ(Setup()->songEndSeen, 0);
}

TEST_F(SongStateTest, TwoPlayersEachUseTheirOwnController) {
  Setup()->playerCount = 2;
  Setup()->singlePlayerVariant = -1;
  Setup()->twoPlayerVariant = 0;
  // Both players are ready, so only the controller that reports the press decides whose option
  // starts. A lookup that used one controller for both would start either both or neither.
  SetSpeed(0, 1.0f);
  SetSpeed(1, 1.0f);
  pressed = {{Controller(1), kControlLeftTrigger}};
  UpdateSongState(ctx(), game());
  EXPECT_EQ(Setup()->slots[0].option, 0);
  EXPECT_EQ(Setup()->slots[1].option, 1);
  EXPECT_EQ(Setup()->songEndSeen, 0);
}

// The mean is points divided by graded notes, cut at the ceiling: 47/10 gives 4.7, while 200/10
// gives 20 and is cut to 9. The rating is int(0.5 + mean), so 4.7 becomes 5, and a large enough
// share of top grades then raises it by one or two.
TEST_F(SongStateTest, ResultsRatingPercentagesAndTopGradeUpgrade) {
  image::Lay(memory(), image::kMeanPointsCeiling, 9.0f);
  // The value laid here falls between the shares of the second and third cases: 1/10 leaves the
  // rating at 5, and 3/10 raises it to 6.
  image::Lay(memory(), image::kPlayK08AC, 0.2f);
  struct Case {
    uint32_t points, graded, misses, top;
    float mean;
    int32_t rating;
  } cases[] = {
      {30, 10, 2, 0, 3.0f, 3},   // int(0.5 + 3)
      {47, 10, 0, 1, 4.7f, 5},   // share 0.1: not raised
      {47, 10, 0, 3, 4.7f, 6},   // share 0.3
      {47, 10, 0, 55, 4.7f, 7},  // share 5.5: above the half, below the top level
      {200, 10, 0, 0, 9.0f, 9},  // the ceiling
      {0, 0, 0, 0, 0.0f, 0},     // no graded note: zero, not a NaN
  };
  image::Lay(memory(), image::kPlayK085C, 6.0f);
  for (const Case& c : cases) {
    Setup()->hitTotal = c.points;
    Graded(0, c.graded, c.misses, 8.0f);
    // This counter supplies the top-grade share, divided by the graded notes. 55 out of 10 cannot
    // come from real play; it only places the share at 5.5, where the rating goes up by two.
    Setup()->lowHitCount = c.top;
    UpdateSongProgress(ctx(), game());
    EXPECT_FLOAT_EQ(Mean(), c.mean) << c.points << "/" << c.graded;
    EXPECT_EQ(Rating(), c.rating) << c.points << "/" << c.graded;
  }
  // Percentages and mean accuracies of the last two-miss case.
  Setup()->hitTotal = 30;
  // Eight of ten graded notes were hit, so the percentage is 100 x 8/10 = 80 and the mean accuracy
  // is 6.0/8 = 0.75. Dividing by all ten would give 0.6.
  Graded(0, 10, 2, 6.0f);
  UpdateSongProgress(ctx(), game());
  EXPECT_FLOAT_EQ(SetupAt<float>(kSetupHitPercentage), 80.0f);
  EXPECT_FLOAT_EQ(SetupAt<float>(kSetupMeanAccuracy), 0.75f);
  // Hits are 2 - 2 = 0, so the mean accuracy would be 0/0. The result has to be a plain zero.
  Graded(0, 2, 2, 0.0f);  // every graded note missed
  UpdateSongProgress(ctx(), game());
  EXPECT_FLOAT_EQ(SetupAt<float>(kSetupHitPercentage), 0.0f);
  EXPECT_FLOAT_EQ(SetupAt<float>(kSetupMeanAccuracy), 0.0f);
}

TEST_F(SongStateTest, TheOptionModeEndsBeforeTheResults) {
  Setup()->slots[0].option = 1;
  // No update or trigger press comes first, so the results step itself has to end a running option
  // mode.
  UpdateSongProgress(ctx(), game());
  EXPECT_EQ(log.count("EndPlayerOption"), 1u);
  EXPECT_EQ(Setup()->slots[0].option, 0);
}

// With both speeds above 0 the higher score wins and equal scores give -1. A player whose speed is
// 0 loses whatever the score, so 900 to 100 still goes to player 1 when player 0 ran out. If both
// ran out nobody wins, even at 100 to 900.
TEST_F(SongStateTest, TwoPlayerWinner) {
  Setup()->playerCount = 2;
  Setup()->singlePlayerVariant = -1;
  struct Case {
    int32_t variant;
    int64_t score0, score1;
    float speed0, speed1;
    int32_t winner;
  } cases[] = {
      {0, 500, 400, 0.5f, 0.5f, 0}, {1, 400, 500, 0.5f, 0.5f, 1}, {0, 400, 400, 0.5f, 0.5f, -1},
      {0, 900, 100, 0.0f, 0.5f, 1}, {0, 100, 900, 0.5f, 0.0f, 0}, {0, 100, 900, 0.0f, 0.0f, -1},
  };
  // Tallied from the expected winners: cases one and five go to player 0, two and four to player
  // 1, so both end at 2. The two cases without a winner must leave the stored counts alone.
  uint32_t wins[2] = {0, 0};
  for (const Case& c : cases) {
    Setup()->twoPlayerVariant = c.variant;
    Setup()->scores[0] = c.score0;
    Setup()->scores[1] = c.score1;
    SetSpeed(0, c.speed0);
    SetSpeed(1, c.speed1);
    UpdateSongProgress(ctx(), game());
    EXPECT_EQ(SetupAt<int32_t>(152), c.winner) << c.score0 << " : " << c.score1;
    if (c.winner >= 0) ++wins[c.winner];
  }
  EXPECT_EQ(G()->winCounts[0], wins[0]);
  EXPECT_EQ(G()->winCounts[1], wins[1]);
  EXPECT_EQ(Bits(), 0u);  // no achievements in a two-player game
  EXPECT_EQ(log.count("game debug print"), 0u);  // nor a best-score update
}

TEST_F(SongStateTest, VariantZeroBitsAndBestRating) {
  image::Lay(memory(), image::kMeanPointsCeiling, 9.0f);
  auto* grades = Progress()->saved.bestGrades;
  // The table has 35 rows of three levels, indexed by 3 * row + level, and 0xFF marks a pair that
  // was never rated. This song is row 4, so its entries are 12 to 14.
  std::memset(grades, 0xFF, 105);
  for (uint32_t r = 0; r < 10; ++r) grades[3 * r + 1] = 5;  // ten level-1 ratings of 5
  grades[3 * 4 + 2] = 7;                                     // this song's best stays higher
  Setup()->level = 2;
  Setup()->hitTotal = 60;
  Graded(0, 10, 0, 5.0f);
  Setup()->songEndSeen = 1;
  UpdateSongProgress(ctx(), game());
  EXPECT_EQ(Rating(), 6);
  // The new rating is 60/10 = 6, below the stored 7. The table keeps the best rating, while the
  // set-up record shows the latest one.
  EXPECT_EQ(grades[3 * 4 + 2], 7);
  EXPECT_EQ(Bits(), 0x1u | 0x8 | 0x10 | 0x40 | 0x100 | 0x800);

  Setup()->level = 0;
  Setup()->hitTotal = 20;
  Setup()->playCounters[0] = 1;
  Setup()->songEndSeen = 0;
  Setup()->hitSeen = 1;  // a hit unlocked the firework
  UpdateSongProgress(ctx(), game());
  EXPECT_EQ(grades[3 * 4 + 0], 2);  // int(0.5 + 2) replaces "never rated"
  // Bits 0x1, 0x8 and 0x40 from the first run are gone and 0x80 is new. The pending word is built
  // afresh for each finished song and does not collect bits from earlier ones.
  EXPECT_EQ(Bits(), 0x10u | 0x80 | 0x100 | 0x800);
}

// Level 1 earns 0x20 at four passes but not at three; level 2 earns 0x400 at six but not at five.
// Each level keeps its own longest run, so 40 does not replace 50 on level 1, and level 2 starts
// with its own 30.
TEST_F(SongStateTest, VariantOneLoopPassBitsAndLongestRun) {
  Setup()->singlePlayerVariant = 1;
  struct Case {
    int32_t level, passes;
    float run;
    uint32_t bits;
    float kept;
  } cases[] = {
      {1, 4, 50.0f, 0x20, 50.0f}, {1, 3, 40.0f, 0, 50.0f}, {2, 6, 30.0f, 0x400, 30.0f}, {2, 5, 20.0f, 0, 30.0f},
  };
  for (const Case& c : cases) {
    Setup()->level = c.level;
    SetSetupAt<int32_t>(kSetupLoopPass, c.passes);
    SetSetupAt<float>(kSetupRunTime, c.run);
    UpdateSongProgress(ctx(), game());
    EXPECT_EQ(Bits(), c.bits) << c.level << ", " << c.passes;
    EXPECT_EQ(float(Progress()->saved.bestRatings[3 * 4 + uint32_t(c.level)]), c.kept);
  }
}

TEST_F(SongStateTest, AnUnlockOfThisSongCompletesTheFirstPack) {
  // The first pack holds this song and one more; every pair but this
  // song's level-1 pair is unlocked already.
  const uint32_t pack = Block(sizeof(CataloguePack));
  const uint32_t other = Block(sizeof(CatalogueTrack));
  memory().View<CatalogueTrack>(other)->id = 9;
  memory().View<CataloguePack>(pack)->trackCount = 2;
  memory().View<CataloguePack>(pack)->firstTrack = track;
  memory().View<CatalogueTrack>(track)->next = other;
  ASSERT_TRUE(core::CatalogueInsertPack(ctx(), catalogue(), pack));
  // The model sits at index 1, the level played below, so that the pair still missing from the set
  // has something to unlock.
  memory().View<CatalogueTrack>(track)->hiddenModels[1] = Block(sizeof(core::CatalogueModel));
  auto* set = Progress()->saved.unlockedSet;
  for (uint32_t level = 0; level < 3; ++level) {
    for (uint32_t row : {4u, 9u}) {
      if (level == 1 && row == 4) continue;
      // The set is a bit array with 35 rows for each level. Row 4 on level 2 is bit 4 + 70 = 74,
      // which is bit 10 of word 2. The pair skipped above is bit 39, bit 7 of word 1.
      const uint32_t bit = row + 35 * level;
      set[bit / 32] = set[bit / 32] | (1u << (bit % 32));
    }
  }
  Setup()->level = 1;
  UpdateSongProgress(ctx(), game());
  EXPECT_EQ(Bits() & kFirstPackOpenFlag, 0u);  // no hit unlocked it

  // The hit unlocks the missing pair, and the pack is then found complete within the same call.
  // The flag has to appear in this song's pending bits and in the stored progress record.
  Setup()->hitSeen = 1;
  UpdateSongProgress(ctx(), game());
  EXPECT_EQ(Bits() & kFirstPackOpenFlag, kFirstPackOpenFlag);
  EXPECT_EQ(memory().Read<uint32_t>(core::ProgressRecordAddress(0) + kProgressFlagWord) & kFirstPackOpenFlag,
            kFirstPackOpenFlag);
}

TEST_F(SongStateTest, AnUnknownSongGetsNoResults) {
  known_song = false;
  // With 30 points over 10 notes a known song would be rated 3. The untouched 42 and 7 show that
  // the results stop before they write or clear anything.
  SetSetupAt<int32_t>(kSetupRating, 42);
  Setup()->pendingAchievements = 7;
  Setup()->hitTotal = 30;
  Graded(0, 10, 0, 1.0f);
  UpdateSongProgress(ctx(), game());
  EXPECT_EQ(Rating(), 42);
  EXPECT_EQ(Bits(), 7u);
}

TEST_F(SongStateTest, ATrackRowOutsideTheProgressTablesLeavesTheRecord) {
  // Rows run from 0 to 34. Row 40 would index the rating table at 120 or above, past its 105
  // entries, so nothing may be stored for it.
  memory().View<CatalogueTrack>(track)->id = 40;
  std::vector<uint8_t> before(sizeof(core::ProgressRecord));
  memory().ReadBytes(core::ProgressRecordAddress(0), before.data(), uint32_t(before.size()));
  Setup()->hitTotal = 30;
  Graded(0, 10, 0, 1.0f);
  UpdateSongProgress(ctx(), game());
  std::vector<uint8_t> after(before.size());
  memory().ReadBytes(core::ProgressRecordAddress(0), after.data(), uint32_t(after.size()));
  EXPECT_EQ(before, after);
  // The song is still found in the catalogue, so its results are worked out as usual; only the
  // saved progress is skipped.
  EXPECT_EQ(Rating(), 3);
}

}  // namespace
}  // namespace zt::guest::testing
