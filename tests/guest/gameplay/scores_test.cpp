// Leaderboard views, the score upload, the best score and the unlocks.
#include <map>
#include <string>
#include <vector>

#include "console/crt/platform_string.h"
#include "console/crt/runtime_library.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/progress.h"
#include "game/guest/gameplay/scores.h"
#include "game/guest/script/live_session.h"
#include "game/guest/core/first_notice.h"
#include "runtime/rex/logging.h"
#include "tests/guest/gameplay/play_fixture.h"

namespace zt::guest::testing {
namespace {

using namespace gameplay;
using core::CataloguePack;
using core::CatalogueTrack;
using core::ProgressRecord;

struct Staged {
  uint32_t view;
  std::vector<std::vector<uint64_t>> records;  // id, kind, value
};

class ScoresTest : public PlayTest {
 protected:
  ScoresTest() {
    track = Block(sizeof(CatalogueTrack));
    pack = Block(sizeof(CataloguePack));
    memory().View<CatalogueTrack>(track)->pack = pack;
    memory().View<CatalogueTrack>(track)->id = 4;
    memory().View<CataloguePack>(pack)->id = 1;
    for (int i = 0; i < 6; ++i) {
      memory().View<CatalogueTrack>(track)->leaderboardViews[i] = 0x10100 + i;
      memory().View<CataloguePack>(pack)->leaderboardViews[i] = 0x200 + i;
    }
    console::StringInit(ctx(), stream + 100);
    console::StringAssign(ctx(), stream + 100, "Bolero");
    Record(image::kCatalogueFindTrackEntry, [this](rex::PPCContext& c) {
      c.r[3] = Text(uint32_t(c.r[4])) == "Bolero" ? track : 0;
    });
    Record(image::kStatsWriteTaskClearEntry);
    Record(image::kStatsWriteTaskBuildEntry, [this](rex::PPCContext& c) {
      Staged s{uint32_t(c.r[4]), {}};
      for (uint32_t i = 0; i < uint32_t(c.r[6]); ++i) {
        uint32_t a = uint32_t(c.r[5]) + 16 * i;
        s.records.push_back({memory().Read<uint32_t>(a), memory().Read<uint32_t>(a + 4), memory().Read<uint64_t>(a + 8)});
      }
      staged.push_back(s);
    });
    Record(image::kStatsWriteTaskStartEntry, [](rex::PPCContext& c) { c.r[3] = 7; });
  }
  script::LiveSession* Session() { return memory().View<script::LiveSession>(session); }
  ProgressRecord* Progress() { return memory().View<ProgressRecord>(core::ProgressRecordAddress(0)); }
  // A one-player song of variant 0 at level 2 with everything an upload needs.
  void ReadyToUpload() {
    Setup()->level = 2;
    Setup()->scores[0] = 5000;
    session = Block(sizeof(script::LiveSession));
    Session()->state = script::kSessionStarted;
    Session()->createFlags = 455;  // the word beside the state
    Session()->userIndex = 1;
    memory().View<core::Game>(game())->liveSession = session;
    memory().View<core::Game>(game())->statsWriteTask = Block(16);
    memory().Write<uint32_t>(game() + offsetof(core::Game, onlineUsers) + 64 + 56, 2);
    Progress()->packFlags[0][1][2] = 1;
    Progress()->newBest = 1;
  }

  uint32_t track = 0, pack = 0, session = 0;
  std::vector<Staged> staged;
};

TEST_F(ScoresTest, ViewsExistForOnePlayerKnownSongsAndValidVariantsAndLevels) {
  Record(image::kGameDebugPrint);
  const uint32_t name = GuestString("Bolero");
  EXPECT_EQ(SongLeaderboardView(ctx(), game(), name, 2, 1, 1, 0), 0x0105u);  // low 16 bits of 0x10105
  EXPECT_EQ(SongLeaderboardView(ctx(), game(), name, 1, 0, 1, 1), 0x201u);
  EXPECT_EQ(SongLeaderboardView(ctx(), game(), name, 1, 0, 2, 0), 0u);  // two players
  EXPECT_EQ(SongLeaderboardView(ctx(), game(), name, 3, 0, 1, 0), 0u);
  EXPECT_EQ(SongLeaderboardView(ctx(), game(), name, 0, 2, 1, 0), 0u);
  EXPECT_EQ(SongLeaderboardView(ctx(), game(), GuestString("Unknown"), 0, 0, 1, 0), 0u);
  Setup()->level = 1;
  EXPECT_EQ(CurrentLeaderboardView(ctx(), game()), 0x0101u);
}

TEST_F(ScoresTest, ANewBestUploadsThePackTheSongAndTheOverallView) {
  ReadyToUpload();
  memory().Write<int32_t>(setup() + kSetupRating, 3);
  memory().Write<int32_t>(setup() + kSetupTempo, 128);
  Progress()->bestScores[0][4][2] = 2000;
  Progress()->bestScores[0][7][2] = 0;  // another track of pack 1 would count too
  EXPECT_EQ(WriteScores(ctx(), game()), 7u);
  ASSERT_EQ(staged.size(), 3u);
  EXPECT_EQ(staged[0].view, 0x202u);
  ASSERT_EQ(staged[0].records.size(), 7u);
  EXPECT_EQ(staged[0].records[0][0], 0x20000001u);
  EXPECT_EQ(staged[0].records[3], (std::vector<uint64_t>{0x10000008, 0, 0xFFFFFFFF00000000ull}));
  EXPECT_EQ(staged[1].view, 0x0102u);
  EXPECT_EQ(staged[1].records[0], (std::vector<uint64_t>{0x20000001, 1, 5000}));
  EXPECT_EQ(staged[1].records[3], (std::vector<uint64_t>{0x10000008, 0, uint64_t(3) << 32}));
  EXPECT_EQ(staged[1].records[5][2], std::bit_cast<uint64_t>(128.0));
  EXPECT_EQ(staged[2].view, 249u);
  EXPECT_EQ(staged[2].records.size(), 1u);
  EXPECT_EQ(Progress()->newBest, 0);
  EXPECT_EQ(memory().View<core::Game>(game())->scoreWord, 0x0102u);
}

TEST_F(ScoresTest, WithoutANewBestOnlyTheOverallViewGoesAndFailedConditionsSendNothing) {
  ReadyToUpload();
  Setup()->singlePlayerVariant = 1;
  Progress()->packFlags[1][1][2] = 1;
  Progress()->newBest = 0;
  EXPECT_EQ(WriteScores(ctx(), game()), 7u);
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_EQ(staged[0].view, 250u);

  staged.clear();
  log.Clear();
  Session()->state = script::kSessionCreated;  // session not running: cleared, nothing sent
  EXPECT_EQ(WriteScores(ctx(), game()), 0u);
  EXPECT_EQ(log.count("StatsWriteTaskClear"), 1u);
  EXPECT_EQ(log.count("StatsWriteTaskStart"), 0u);
  Session()->state = script::kSessionStarted;
  Setup()->playerCount = 2;  // no view for two players
  EXPECT_EQ(WriteScores(ctx(), game()), 0u);
  Setup()->playerCount = 1;
  memory().Write<uint32_t>(game() + offsetof(core::Game, onlineUsers) + 64 + 56, 1);
  EXPECT_EQ(WriteScores(ctx(), game()), 0u);
  EXPECT_TRUE(staged.empty());
}

// The session record's own state and owner decide: only a started session
// is written to, with its owner's sign-in record.
TEST_F(ScoresTest, TheWriteGoesOnlyToAStartedSessionForItsOwner) {
  ReadyToUpload();
  Progress()->newBest = 0;
  uint32_t sent_record = 0;
  Record(image::kStatsWriteTaskStartEntry, [&sent_record](rex::PPCContext& c) {
    sent_record = uint32_t(c.r[4]);
    c.r[3] = 1;
  });
  const uint32_t users = game() + offsetof(core::Game, onlineUsers);
  const struct {
    uint32_t state;
    uint8_t user;
    uint32_t written;
  } cases[] = {
      {script::kSessionNone, 1, 0},    {script::kSessionCreating, 1, 0}, {script::kSessionCreated, 1, 0},
      {script::kSessionStarted, 1, 1}, {script::kSessionFailed, 1, 0},
      {script::kSessionStarted, 2, 0},  // user 2 is not signed in online
      {script::kSessionStarted, 4, 0},  // no such user
  };
  for (const auto& c : cases) {
    sent_record = 0;
    Session()->state = c.state;
    Session()->userIndex = c.user;
    EXPECT_EQ(WriteScores(ctx(), game()), c.written) << c.state << " " << int(c.user);
    EXPECT_EQ(sent_record, c.written != 0 ? users + 64 : 0u) << c.state << " " << int(c.user);
  }
  memory().Write<uint32_t>(users + 2 * 64 + 56, 2);
  Session()->userIndex = 2;
  EXPECT_EQ(WriteScores(ctx(), game()), 1u);
  EXPECT_EQ(sent_record, users + 2 * 64);
}

TEST_F(ScoresTest, OnlyAHigherScoreIsANewBest) {
  Setup()->level = 0;
  Progress()->packFlags[0][1][0] = 1;
  Progress()->bestScores[0][4][0] = 5000;
  Setup()->scores[0] = 5000;
  Progress()->newBest = 1;
  UpdateBestScore(ctx(), game());
  EXPECT_EQ(Progress()->newBest, 0);
  EXPECT_EQ(Progress()->bestScores[0][4][0], 5000);
  Setup()->scores[0] = 6000;
  UpdateBestScore(ctx(), game());
  EXPECT_EQ(Progress()->newBest, 1);
  EXPECT_EQ(Progress()->bestScores[0][4][0], 6000);
  EXPECT_EQ(Setup()->previousBest, 5000);  // the best it replaced
  // A blocking option or a closed pack level records nothing.
  Setup()->scores[0] = 7000;
  memory().Write<uint8_t>(image::Read(image::kBestBlockByteC), 1);
  UpdateBestScore(ctx(), game());
  memory().Write<uint8_t>(image::Read(image::kBestBlockByteC), 0);
  Progress()->packFlags[0][1][0] = 0;
  UpdateBestScore(ctx(), game());
  EXPECT_EQ(Progress()->bestScores[0][4][0], 6000);
}

TEST_F(ScoresTest, ASongUnlocksOnlyWithAModelAtItsLevel) {
  Setup()->level = 1;
  EXPECT_EQ(IsFireworkUnlocked(ctx(), game()), 0u);
  UnlockSongFirework(ctx(), game());
  EXPECT_EQ(Progress()->saved.unlockedSet[1], 0u);  // no model: never unlocked
  uint32_t model = Block(sizeof(core::CatalogueModel));
  console::StringInit(ctx(), model + 4);
  memory().View<CatalogueTrack>(track)->hiddenModels[1] = model;
  EXPECT_EQ(IsFireworkUnlocked(ctx(), game()), 0u);
  UnlockSongFirework(ctx(), game());
  // Bit 35 x 1 + 4 = 39: word 1, bit 7.
  EXPECT_EQ(Progress()->saved.unlockedSet[1], 1u << 7);
  EXPECT_EQ(IsFireworkUnlocked(ctx(), game()), 1u);
}

TEST_F(ScoresTest, AnEmptyPickAnswersNone) {
  // Unlock words that hold only bit 105 count no unlocks; in the visualizer
  // that still asks for a pick, which then has nothing to choose from.
  Progress()->saved.unlockedSet[3] = 0x200;
  Setup()->mode = core::kModeVisualizer;
  EXPECT_EQ(PickUnlockedFirework(ctx(), game(), 0, 0), 0u);
  // A player whose option asks for a free pick, in a catalogue without one.
  Setup()->mode = core::kModePlay;
  Progress()->saved.unlockedSet[3] = 0;
  Setup()->slots[0].option = 1;
  EXPECT_EQ(PickUnlockedFirework(ctx(), game(), 0, 0), 0u);
  Setup()->slots[0].option = 0;
  EXPECT_EQ(PickUnlockedFirework(ctx(), game(), 0, 0), 0u);  // nothing unlocked, no option: no pick
}

class PickTest : public ScoresTest {
 protected:
  PickTest() { Setup()->playerCount = 1; }
  // A model of the catalogue hidden in a track of `row` at `level`, its
  // firework block's first word `shape`.
  uint32_t Model(int32_t row, int32_t level, uint32_t shape = 1, uint32_t in_track = 0) {
    const uint32_t t = in_track != 0 ? in_track : Block(sizeof(CatalogueTrack));
    memory().View<CatalogueTrack>(t)->id = row;
    const uint32_t r = Block(sizeof(core::CatalogueModel));
    core::CatalogueModelDefaults(ctx(), r);
    core::CatalogueModel* model = memory().View<core::CatalogueModel>(r);
    model->id = 1000 + 35 * level + row;
    model->hiddenTrack = t;
    model->difficulty = level;
    memory().Write<uint32_t>(r + offsetof(core::CatalogueModel, shapes), shape);
    EXPECT_TRUE(core::CatalogueInsertModel(ctx(), image::Read(image::kSongCatalogue), r));
    return r;
  }
  void Unlock(uint32_t bit) { Progress()->saved.unlockedSet[bit / 32] |= 1u << (bit % 32); }
  void SetPickRate(uint32_t rate) { memory().Write<uint32_t>(image::kPickRate.address, rate); }
  // The two values rand gives after srand(seed).
  std::pair<uint32_t, uint32_t> Rolls(uint32_t seed) {
    console::CrtSrand(ctx(), seed);
    const uint32_t first = uint32_t(console::CrtRand(ctx()));
    return {first, uint32_t(console::CrtRand(ctx()))};
  }
  uint32_t Pick(uint32_t seed, uint32_t unlock_flag = 0) {
    console::CrtSrand(ctx(), seed);
    return PickUnlockedFirework(ctx(), game(), 0, unlock_flag);
  }
};

TEST_F(PickTest, TheUnlockFlagAnswersTheSongsOwnModelAsItIs) {
  Setup()->level = 2;
  console::StringInit(ctx(), track + offsetof(CatalogueTrack, fileName));
  console::StringAssign(ctx(), track + offsetof(CatalogueTrack, fileName), "Bolero");
  const uint32_t own = Model(4, 2, 0, track);  // its block's word is 0
  EXPECT_EQ(Pick(1, 1), own + 32);
  EXPECT_EQ(Pick(1, 0), 0u);  // nothing unlocked, no option: no pick
  Setup()->level = 1;         // no model of the song at this level
  EXPECT_EQ(Pick(1, 1), 0u);
}

TEST_F(PickTest, ThePickRateAndTheKthUnlockedBitChooseRowAndLevel) {
  // Bits 3 and 38: row 3 at levels 0 and 1. Two unlocks count as m = 2, so
  // with the rate 3 and the factor 10 a burst picks when rand() % 15 is 0.
  const uint32_t first = Model(3, 0), second = Model(3, 1);
  Model(1, 3);  // bit 38 read as row 38 / 35 and level 38 % 35
  Unlock(3);
  Unlock(38);
  SetPickRate(3);
  std::map<uint32_t, int> seen;
  for (uint32_t seed = 1; seed <= 600; ++seed) {
    const auto [roll, k] = Rolls(seed);
    const uint32_t expected = roll % 15 != 0 ? 0 : (k % 2 == 0 ? first : second) + 32;
    ASSERT_EQ(Pick(seed), expected) << "seed " << seed;
    ++seen[expected];
  }
  EXPECT_EQ(seen.size(), 3u) << "no pick, and each of the two models";

  // Rate 0: no pick in play; the visualizer picks whenever something is unlocked.
  SetPickRate(0);
  EXPECT_EQ(Pick(5), 0u);
  Setup()->mode = core::kModeVisualizer;
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    // No rate to roll for: the first roll chooses the bit.
    const uint32_t k = Rolls(seed).first % 2;
    EXPECT_EQ(Pick(seed), (k == 0 ? first : second) + 32) << "seed " << seed;
  }
}

TEST_F(PickTest, ManyUnlocksCountAsThirty) {
  // 40 unlocks: m is held at 30, so the rate 3 gives d = 1 and every burst
  // picks (unheld, d would be 0 and none would).
  std::vector<uint32_t> models;
  for (uint32_t bit = 0; bit < 40; ++bit) {
    models.push_back(Model(int32_t(bit % 35), int32_t(bit / 35)));
    Unlock(bit);
  }
  SetPickRate(3);
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    const uint32_t k = Rolls(seed).second % 40;
    EXPECT_EQ(Pick(seed), models[k] + 32) << "seed " << seed;
  }
}

TEST_F(ScoresTest, ASongOutsideTheProgressTablesKeepsNothingAndItsPackIsWarnedOfOnce) {
  core::ResetFirstNotices();
  rex::RegisterLogCategory("core");
  console::StringInit(ctx(), pack + offsetof(CataloguePack, rootPath));
  console::StringAssign(ctx(), pack + offsetof(CataloguePack, rootPath), "dlc7:\\");
  uint32_t model = Block(sizeof(core::CatalogueModel));
  console::StringInit(ctx(), model + 4);
  memory().View<CatalogueTrack>(track)->hiddenModels[0] = model;
  const struct {
    int32_t pack_id, track_id;
    bool unlock_kept;  // an unlock bit is indexed by the track alone
  } cases[] = {{6, 4, true}, {1, 35, false}, {-1, 4, true}, {1, 40, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pack_id << " " << c.track_id);
    core::ResetFirstNotices();
    rex::LogCapture capture;
    memory().View<CataloguePack>(pack)->id = c.pack_id;
    memory().View<CatalogueTrack>(track)->id = c.track_id;
    ReadyToUpload();
    Setup()->level = 0;
    for (auto& flags : Progress()->packFlags[0]) flags[0] = 1;
    for (auto& w : Progress()->saved.unlockedSet) w = 0;
    Setup()->scores[0] = 9000;
    UpdateBestScore(ctx(), game());
    UnlockSongFirework(ctx(), game());
    UpdateBestScore(ctx(), game());
    for (const auto& row : Progress()->bestScores[0]) EXPECT_EQ(row[0], 0);
    uint32_t unlocked = 0;
    for (const auto& w : Progress()->saved.unlockedSet) unlocked |= w;
    EXPECT_EQ(unlocked != 0, c.unlock_kept);  // track 40 would have set track 5's level 1 bit
    if (c.pack_id != 1) EXPECT_EQ(WriteScores(ctx(), game()), 0u);
    size_t warnings = 0;
    for (const rex::LoggedLine& line : capture.lines()) {
      warnings += line.message.find("[songs] pack " + std::to_string(c.pack_id) + " at dlc7:\\ has a song outside "
                                    "the progress tables") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1u);
  }
}

}  // namespace
}  // namespace zt::guest::testing
