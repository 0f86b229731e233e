#include "game/guest/ui/text_ids.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "console/crt/platform_string.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/progress.h"
#include "game/guest/image_data_text_ids.h"
#include "tests/guest/text/text_ids_fixture.h"

namespace zt::guest::testing {
namespace {

using core::GameSetup;

void LayDouble(const rex::Memory& m, const image::Double& d, double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  image::Lay(m, d.high, uint32_t(bits >> 32));
  image::Lay(m, d.low, uint32_t(bits));
}

class TextIdsTest : public TextIdsFixture {
 protected:
  TextIdsTest() {
    // Durations: c0 = 0 (also the unrecorded best time), c1 = -1, minutes and
    // hours of 60.
    LayDouble(memory(), image::kDurationC0, 0.0);
    LayDouble(memory(), image::kDurationC1, -1.0);
    LayDouble(memory(), image::kDurationC2, 1.0 / 60.0);
    LayDouble(memory(), image::kDurationC3, 60.0);
    SetStrings({{"FIRST", "first"},
                {"NO_VALUE", "--"},
                {"SONG_A", "Song A"},
                {"PACK_A", "Pack A"},
                {"USER_WELCOME", "Hi %s!"},
                {"PLAY_1", "once"},
                {"PLAY_N", "often"},
                {"WINNER_NONE", "No winner"},
                {"PITCH_TEXT", "Pitch %d"},
                {"LOOPS_TEXT", "Pass %d of %d"},
                {"LEVEL_EASY", "Easy"},
                {"LEVEL_NORM", "Normal"},
                {"LEVEL_HARD", "Hard"}});
    pack_ = AddPack(0, "PACK_A");
    // Catalogue positions 0..105, each at the row of its position modulo 35.
    for (int32_t i = 0; i < 106; ++i) tracks_.push_back(AddTrack(pack_, i, "SONG_A"));
  }
  // The id of catalogue position n is its row only below 35: rows are set here.
  void SetRow(uint32_t track, int32_t row) { memory().View<core::CatalogueTrack>(track)->id = row; }
  core::ProgressSavedBlock& Saved() { return memory().View<core::ProgressRecord>(progress())->saved; }
  GameSetup& Game() { return *memory().View<GameSetup>(setup()); }

  uint32_t pack_ = 0;
  std::vector<uint32_t> tracks_;
};

TEST_F(TextIdsTest, RecordKindReadsRecordsZeroTo127) {
  for (uint32_t n : {0u, 5u, 127u}) {
    memory().WriteCString(records() + 256 * n, "record " + std::to_string(n));
  }
  EXPECT_EQ(image::Read(memory(), image::kTextIdRecordPrefix), "STR");
  struct Case {
    const char* id;
    const char* text;
  } cases[] = {{"STR0", "record 0"}, {"STR5", "record 5"}, {"STR127", "record 127"},
               {"STR128", ""},       {"STR", ""},          {"STRX", ""}};
  for (const Case& c : cases) EXPECT_EQ(Lookup(c.id), c.text) << c.id;
  // An id of no kind gives the empty text.
  EXPECT_EQ(Lookup("ELSE"), "");
  EXPECT_EQ(Lookup(""), "");
}

TEST_F(TextIdsTest, TextIdNumberReadsAtMostEightDigits) {
  const uint32_t prefix = image::kTextIdRecordPrefix.address;
  struct Case {
    const char* id;
    int32_t n;
  } cases[] = {{"STR1234567890", 12345678},
               {"STR007", 7},
               {"STR42x", 42},
               {"STR", -1},
               {"STRx1", -1},
               {"ST1", -1},
               {"TRK1", -1}};
  for (const Case& c : cases) EXPECT_EQ(ui::TextIdNumber(ctx(), 0, GuestText(c.id), prefix), c.n) << c.id;
}

TEST_F(TextIdsTest, SetTextRecordCopiesBelow128) {
  EXPECT_EQ(ui::SetTextRecord(ctx(), records(), 3, GuestText("three")), 1u);
  EXPECT_EQ(Text(records() + 3 * 256), "three");
  // Index 128 changes nothing.
  std::vector<uint8_t> before(128 * 256), after(128 * 256);
  memory().ReadBytes(records(), before.data(), uint32_t(before.size()));
  EXPECT_EQ(ui::SetTextRecord(ctx(), records(), 128, GuestText("x")), 0u);
  EXPECT_EQ(ui::SetTextRecord(ctx(), records(), 0xFFFFFFFFu, GuestText("x")), 0u);
  memory().ReadBytes(records(), after.data(), uint32_t(after.size()));
  EXPECT_EQ(before, after);
  // 256 characters do not fit with the terminator: the record is left empty.
  EXPECT_EQ(ui::SetTextRecord(ctx(), records(), 3, GuestText(std::string(256, 'a'))), 1u);
  EXPECT_EQ(Text(records() + 3 * 256), "");
  EXPECT_EQ(ui::SetTextRecord(ctx(), records(), 3, GuestText(std::string(255, 'a'))), 1u);
  EXPECT_EQ(Text(records() + 3 * 256).size(), 255u);
}

TEST_F(TextIdsTest, TrackTitlesAndMissingTracks) {
  EXPECT_EQ(image::Read(memory(), image::kTextIdTrackPrefix), "TRK");
  EXPECT_EQ(Lookup("TRK3"), "Song A");
  EXPECT_EQ(Lookup("TRK106"), Wide(image::kTextNoSuchTrack.address));
  EXPECT_EQ(Lookup("TRK"), Wide(image::kTextIdMissingNumber.address));
  EXPECT_EQ(Lookup("TRKx"), Wide(image::kTextIdMissingNumber.address));
  // The song in play by its whole id (the catalogue's find stands in; the
  // stream holds the name).
  memory().View<core::Game>(game())->musicStream = Block(256);
  Record(image::kCatalogueFindTrackEntry, [&](rex::PPCContext& c) { c.r[3] = tracks_[2]; });
  EXPECT_EQ(Lookup("TRKCURRENT"), "Song A");
  Record(image::kCatalogueFindTrackEntry, [&](rex::PPCContext& c) { c.r[3] = 0; });
  EXPECT_EQ(Lookup("TRKCURRENT"), Wide(image::kTextNoSuchTrack.address));
  // Packs: the title, no pack, no number.
  EXPECT_EQ(Lookup("PAK0"), "Pack A");
  EXPECT_EQ(Lookup("PAK1"), "");
  EXPECT_EQ(Lookup("PAK"), Wide(image::kTextIdMissingNumber.address));
}

TEST_F(TextIdsTest, TrackSuffixStartsAfterTheNumbersDigits) {
  // Grades of column 1 at rows 7, 8 and 9 hold labels 1, 2 and 3.
  SetRow(tracks_[7], 7);
  SetRow(tracks_[42], 8);
  SetRow(tracks_[105], 9);
  Saved().bestGrades[7 * 3 + 1] = 1;
  Saved().bestGrades[8 * 3 + 1] = 2;
  Saved().bestGrades[9 * 3 + 1] = 3;
  Saved().bestGrades[7 * 3 + 2] = 4;
  EXPECT_EQ(Lookup("TRK7_GRADE1"), "D");
  EXPECT_EQ(Lookup("TRK42_GRADE1"), "C");
  EXPECT_EQ(Lookup("TRK105_GRADE1"), "B");
  // A leading zero shifts the suffix by one: no suffix matches, column 2's
  // grade.
  EXPECT_EQ(Lookup("TRK07_GRADE1"), "A");
}

TEST_F(TextIdsTest, GradesMarksAndBestTimes) {
  SetRow(tracks_[4], 3);
  struct Grade {
    int8_t value;
    const char* text;
  } grades[] = {{-1, "--"}, {0, "E"}, {4, "A"}, {8, "SS"}, {9, ""}, {127, ""}};
  for (const Grade& g : grades) {
    Saved().bestGrades[3 * 3 + 0] = g.value;
    EXPECT_EQ(Lookup("TRK4_GRADE0"), g.text) << int(g.value);
  }
  // Row 3 of column 2 is bit 73: the third word's mask 0x200.
  EXPECT_EQ(Lookup("TRK4_MARK2"), "");
  Saved().unlockedSet[2] = 0x200u;
  EXPECT_EQ(Lookup("TRK4_MARK2"), "Perfect");
  EXPECT_EQ(Lookup("TRK4_MARK1"), "");
  Saved().unlockedSet[1] = 1u << (38 - 32);
  EXPECT_EQ(Lookup("TRK4_MARK1"), "Full");
  // A best time equal to c0 was never recorded; any other is a time, a negative
  // one too.
  Saved().bestRatings[3 * 3 + 1] = 0.0f;
  EXPECT_EQ(Lookup("TRK4_TIME1"), "--");
  Saved().bestRatings[3 * 3 + 1] = 75.5f;
  EXPECT_EQ(Lookup("TRK4_TIME1"), "1:15");
  Saved().bestRatings[3 * 3 + 1] = -75.5f;
  EXPECT_EQ(Lookup("TRK4_TIME1"), "1:15");
  // A row outside the progress tables has no value.
  SetRow(tracks_[4], 35);
  EXPECT_EQ(Lookup("TRK4_GRADE0"), "");
}

TEST_F(TextIdsTest, PlayerSubKeys) {
  GameSetup& s = Game();
  s.scores[0] = 1234567;
  s.playerCount = 1;
  s.playerFlags[0] = 2;
  s.playerFlags[1] = 7;  // past the four sign-in records
  SetUserName(2, u"Alice");
  s.loopPasses = 3;
  s.runTime = 3600.0f;
  s.meanAccuracy[1] = 0.875f;
  s.playCounters[1] = 1500;
  s.playCounters[3] = 12;
  s.hitPercentage[1] = 99.9f;
  s.tempo = 140;
  s.rating = 7;
  memory().Write<uint32_t>(game() + core::kGameWinCounts + 4, 1);
  s.slots[1].option = 0;
  struct Case {
    const char* id;
    const char* text;
  } cases[] = {
      {"PLR0SCORE", "1,234,567"}, {"PLR0NAME", "Alice"},       {"PLR1NAME", ""},      {"PLR1PLAYS", "1"},
      {"PLR1PLAYS_WORD", "once"}, {"PLR0PLAYS_WORD", "often"}, {"PLR0PASSES", "3"},   {"PLR0RUNTIME", "1:00:00"},
      {"PLR1ACC", "87%"},         {"PLR1COUNT", "1,500"},      {"PLR1HITPCT", "99%"}, {"PLR1TEMPO", "140"},
      {"PLR1STREAK", "12"},       {"PLR1NoteHit", "S"},        {"PLR1BONUS", ""},     {"PLR0OTHER", "Unknown id"},
      {"PLR2SCORE", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Lookup(c.id), c.text) << c.id;
  // The bonus: the larger word times the factor (100 here), grouped.
  s.slots[1].option = 1;
  s.playerWordsA[1] = 40;
  s.playerWordsB[1] = 0xFFFFFFFFu;
  EXPECT_EQ(Lookup("PLR1BONUS"), "429,496,729,500");
  s.playerWordsB[1] = 0;
  s.playerWordsA[1] = 0;
  EXPECT_EQ(Lookup("PLR1BONUS"), "");
  // The speed: the slot's multiplier truncated, with the speed format.
  EXPECT_TRUE(Lookup("PLR0SPEED").ends_with("x"));
  // The rating indexes the label table only within it.
  s.rating = 9;
  EXPECT_EQ(Lookup("PLR0NoteHit"), "");
}

TEST_F(TextIdsTest, UserSubKeysFormatWithTheUsersName) {
  SetUserName(1, u"Bob");
  EXPECT_EQ(Lookup("PLR1USERNAME"), "Bob");
  EXPECT_EQ(Lookup("PLR1USERWELCOME"), "Hi Bob!");
  EXPECT_EQ(Lookup("PLR1USERELSE"), Wide(image::kTextUnknownUserText.address));
  EXPECT_EQ(Lookup("PLR4USERNAME"), "");
}

TEST_F(TextIdsTest, PooledFormatsPrintNothingForSurplusOrMismatchedConversions) {
  SetUserName(0, u"Bob");
  SetStrings({{"USER_WELCOME", "Hi %s %d %S %f|"},
              {"LOOPS_TEXT", "%s|%d"},
              {"PITCH_TEXT", "%d|%s|%x"},
              {"WINNER_NONE", "%s%d none"}});
  Game().loopPass = 26;
  Game().winner = -1;
  // One 16-bit name: the integer, 8-bit text and float conversions print
  // nothing.
  EXPECT_EQ(Lookup("PLR0USERWELCOME"), "Hi Bob   |");
  // One integer: a text conversion takes it and prints nothing; the surplus
  // ones print nothing.
  EXPECT_EQ(Lookup("GAM_LOOPS"), "|");
  Game().pitch = 0.0f;
  image::Lay(memory(), image::kGamePitchScale, 7.0f);
  EXPECT_EQ(Lookup("GAM_c6"), "7||");
  // No values at all.
  EXPECT_EQ(Lookup("GAM_WINNER"), " none");
}

TEST_F(TextIdsTest, GameSubKeys) {
  GameSetup& s = Game();
  console::StringInit(ctx(), game() + image::kGameSongNameOffset);
  console::StringAssign(ctx(), game() + image::kGameSongNameOffset, "song.xma");
  s.winner = 1;
  s.playerFlags[1] = 3;
  SetUserName(3, u"Carol");
  s.loopPass = 2;
  s.pitch = 0.5f;
  image::Lay(memory(), image::kGamePitchScale, 100.0f);
  LayDouble(memory(), image::kGamePitchBase, 4.0);
  struct Case {
    int32_t level;
    const char* text;
  } levels[] = {{0, "Easy"}, {1, "Normal"}, {2, "Hard"}, {3, ""}, {-1, ""}};
  for (const Case& c : levels) {
    s.level = c.level;
    EXPECT_EQ(Lookup("GAM_LEVEL"), c.text) << c.level;
  }
  EXPECT_EQ(Lookup("GAM_MILLION"), "1,000,000");
  EXPECT_EQ(Lookup("GAM_NAME"), "song.xma");
  EXPECT_EQ(Lookup("GAM_WINNER"), "Carol");
  s.winner = -1;
  EXPECT_EQ(Lookup("GAM_WINNER"), "No winner");
  s.winner = 5;
  EXPECT_EQ(Lookup("GAM_WINNER"), "");
  // floor(100 x 4 ^ 0.5)
  EXPECT_EQ(Lookup("GAM_c6"), "Pitch 200");
  EXPECT_EQ(Lookup("GAM_LOOPS"), "Pass 2 of ");
  EXPECT_EQ(Lookup("GAM_ELSE"), "");
}

TEST_F(TextIdsTest, MissingKeysAndTablesReadTheDefaults) {
  // A key the table lacks reads index 0, the file's first text.
  memory().Write<uint32_t>(image::Read(image::kStringPool) + 4 * 0, WideText(u"first"));
  ASSERT_EQ(Run(image::Read(memory(), image::kStringKeyTableName) + " = {}"), 0);
  EXPECT_EQ(Lookup("TRK1"), "first");
  // An emptied pool entry reads as the empty text.
  memory().Write<uint32_t>(image::Read(image::kStringPool), 0);
  EXPECT_EQ(Lookup("TRK1"), "");
}

}  // namespace
}  // namespace zt::guest::testing
