// A song's score from the scripts to the local leaderboards and back: the
// online module's bindings drive the game's session, its score write (the
// gameplay code's, through its entry) and its score read, over the shell's
// leaderboard overrides and a leaderboards store in a temporary folder.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "console/crt/platform_string.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/gameplay/scores.h"
#include "game/guest/image_data.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/script_archive.h"
#include "game/guest/script/script_services.h"
#include "game/guest/sound/sound_services.h"
#include "game/src/leaderboards.h"
#include "game/src/profiles.h"
#include "tests/game/online_console.h"

namespace ztr {
namespace {

namespace image = zt::guest::image;
namespace script = zt::guest::script;
namespace core = zt::guest::core;

constexpr int32_t kTrackRow = 3;
constexpr uint32_t kTrackView = 0x31;
constexpr uint32_t kPackView = 0x32;
constexpr uint32_t kOverallView = 249;
constexpr int64_t kScore = 4321;

class ScoreSubmissionTest : public testing::OnlineConsoleTest {
 protected:
  void SetUp() override {
    OnlineConsoleTest::SetUp();
    // The online objects as the game's initialisation makes them.
    core::Game* g = G();
    const uint32_t session = Block(sizeof(script::LiveSession));
    script::LiveSessionConstruct(ctx(), session);
    ASSERT_EQ(script::LiveSessionInit(ctx(), session, 4, 10, 5), 1u);
    const uint32_t write = Block(sizeof(script::StatsWriteTask));
    script::StatsWriteTaskConstruct(ctx(), write);
    ASSERT_EQ(script::StatsWriteTaskInit(ctx(), write, 3, 15), 1u);
    const uint32_t score_read = Block(sizeof(script::ScoreReadTask));
    script::ScoreReadTaskConstruct(ctx(), score_read);
    g = G();
    g->liveSession = session;
    g->statsWriteTask = write;
    g->scoreReadTask = score_read;
    // One pack (position 0, id 0) with one track, views for variant 0 at level 0.
    const uint32_t catalogue = image::Read(image::kSongCatalogue);
    core::SongCatalogueConstruct(ctx(), catalogue);
    const uint32_t pack = Block(sizeof(core::CataloguePack));
    core::CataloguePackDefaults(ctx(), pack);
    memory().View<core::CataloguePack>(pack)->id = 0;
    memory().View<core::CataloguePack>(pack)->leaderboardViews[0] = int32_t(kPackView);
    ASSERT_TRUE(core::CatalogueInsertPack(ctx(), catalogue, pack));
    const uint32_t track = Block(sizeof(core::CatalogueTrack));
    core::CatalogueTrackDefaults(ctx(), track);
    core::CatalogueTrack* t = memory().View<core::CatalogueTrack>(track);
    t->pack = pack;
    t->id = kTrackRow;
    t->leaderboardViews[0] = int32_t(kTrackView);
    zt::console::StringAssign(ctx(), track + uint32_t(offsetof(core::CatalogueTrack, fileName)), "Bolero");
    ASSERT_TRUE(core::CatalogueAppendTrack(ctx(), pack, track));
    ASSERT_TRUE(core::CatalogueInsertTrack(ctx(), catalogue, track));
    // The scripts.
    script::HolderStreamConstruct(ctx(), Holder() + script::kHolderStream);
    script::CreateScriptState(ctx(), Holder());
    ASSERT_NE(script::HolderState(ctx()), nullptr);
  }

  core::Game* G() { return memory().View<core::Game>(image::Read(image::kGame)); }
  uint32_t Holder() { return image::Read(image::kScriptStateHolderGlobal); }
  core::ProgressRecord* Progress() { return memory().View<core::ProgressRecord>(core::ProgressRecordAddress(0)); }

  // Runs `code` in the script state; the Lua status, a failure's message in `error`.
  int Run(const std::string& code) {
    lua_State* L = script::HolderState(ctx());
    const int top = lua_gettop(L);
    int status = luaL_loadbuffer(L, code.data(), code.size(), "=test");
    if (status == 0) status = script::ProtectedCall(ctx(), L, 0, 0, 0);
    error = status != 0 ? script::MessageText(L, -1) : "";
    lua_settop(L, top);
    return status;
  }
  bool True(const char* global) {
    lua_State* L = script::HolderState(ctx());
    lua_getfield(L, LUA_GLOBALSINDEX, global);
    const bool value = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return value;
  }
  // The online tasks' part of a frame tick: the score read, the session
  // and the statistics write, in that order.
  void Tick() {
    const core::Game* g = G();
    const uint32_t score_read = g->scoreReadTask, session = g->liveSession, write = g->statsWriteTask;
    zt::guest::CallEntry<&script::ReadScoresUpdate>(ctx(), image::kReadScoresUpdateEntry, score_read);
    zt::guest::CallEntry<&script::LiveSessionUpdate>(ctx(), image::kLiveSessionUpdateEntry, session);
    const uint32_t out = Block(16);
    zt::guest::CallEntry<&script::StatsWriteTaskUpdate>(ctx(), image::kStatsWriteTaskUpdateEntry, write, out, out + 8);
  }
  // Runs `code` once a frame until it sets the global `done`; the frames it took.
  int EveryFrameUntilDone(const std::string& code) {
    for (int frame = 1; frame <= 20; ++frame) {
      EXPECT_EQ(Run(code), 0) << error;
      Tick();
      if (True("done")) return frame;
    }
    return 0;
  }
  // The scripts' score read of pack 0 at level 0, waited for.
  void ReadPackScores() {
    ASSERT_EQ(Run("online.ReadScores(0, 0)"), 0) << error;
    EXPECT_GT(EveryFrameUntilDone("done = not online.IsScoreReadBusy()"), 0);
  }
  // A finished song of the track at level 0 with `score`: the play's scores
  // and the best-score update the song's end runs.
  void PlaySong(int64_t score) {
    const uint32_t stream = Block(zt::guest::sound::kMusicStreamSize);
    zt::console::StringInit(ctx(), stream + 100);
    zt::console::StringAssign(ctx(), stream + 100, "Bolero");
    G()->musicStream = stream;
    core::GameSetup* s = memory().View<core::GameSetup>(image::Read(image::kGameSetup));
    s->singlePlayerVariant = 0;
    s->twoPlayerVariant = -1;
    s->playerCount = 1;
    s->level = 0;
    s->scores[0] = score;
    zt::guest::CallEntry<&zt::guest::gameplay::UpdateBestScore>(ctx(), image::kUpdateBestScoreEntry,
                                                                image::Read(image::kGame));
  }
  int64_t StoredScore(uint32_t view_id, uint64_t xuid) {
    std::lock_guard lock(lb::Mutex());
    const lb::LeaderboardView* view = lb::FindView(view_id);
    if (view == nullptr) return -1;
    for (const lb::LeaderboardRow& row : *view) {
      if (row.xuid == xuid) return row.score;
    }
    return -1;
  }

  std::string error;
};

TEST_F(ScoreSubmissionTest, APlayedSongsScoreReachesTheStoreAndComesBack) {
  // Player 1 of the profiles module, signed in and captured; player 0's
  // record bound to console user 0.
  LoadProfiles();
  ApplyProfileSignIns();
  ASSERT_EQ(env_.kernel().user(0).state, rex::system::KernelState::kSignedInOnline);
  const uint64_t xuid = env_.kernel().user(0).xuid;
  const uint32_t listener = image::Read(image::kNotifyListenerGlobal);
  ASSERT_EQ(script::NotifyInit(ctx(), listener), 1u);
  ASSERT_EQ(script::CopyNotifyUserRecord(ctx(), listener, 0, Captured()), 1u);
  Progress()->userIndex = 0;

  // Before the song: the pack's scores (none yet), then the session.
  ReadPackScores();
  ASSERT_EQ(Progress()->packFlags[0][0][0], 1u);
  ASSERT_EQ(Run("assert(online.SessionStart())"), 0) << error;
  Tick();
  EXPECT_GT(EveryFrameUntilDone("done = online.SessionQueueOps()"), 0);
  for (int frame = 0; frame < 4; ++frame) Tick();
  ASSERT_EQ(Run("assert(online.IsSessionBusy())"), 0) << error;

  // After it: the submission, every frame until it answers true.
  PlaySong(kScore);
  ASSERT_EQ(Progress()->newBest, 1u);
  ASSERT_EQ(Run("assert(online.SessionRequest())"), 0) << error;
  EXPECT_GT(EveryFrameUntilDone("done = online.EndSessionWriteScores()"), 0);
  EXPECT_EQ(memory().View<script::LiveSession>(G()->liveSession)->state, script::kSessionCreated);  // ended
  EXPECT_EQ(StoredScore(kOverallView, xuid), kScore);
  EXPECT_EQ(StoredScore(kTrackView, xuid), kScore);
  EXPECT_EQ(StoredScore(kPackView, xuid), kScore);

  // The score read brings the stored score back into the player's table.
  Progress()->bestScores[0][kTrackRow][0] = 0;
  Progress()->packFlags[0][0][0] = 0;
  ReadPackScores();
  EXPECT_EQ(Progress()->bestScores[0][kTrackRow][0], kScore);
}

}  // namespace
}  // namespace ztr
