/*
 * Tests the `game.` script functions for songs, leaderboards, system panels, background jobs and
 * the state at the end of a play, by running Lua text and reading back globals, guest memory and
 * recorded calls. SetUp builds an empty song catalogue and answers element look-ups and UI events
 * from elements_ and events_, so a test decides which element an id finds and sees which events
 * are queued. MakePack fills the catalogue with views and icons that encode level and row, so a
 * wrong index gives a different number. Where only the hand-over matters, the callee's entry is
 * recorded; elsewhere the real code runs.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console/crt/platform_string.h"
#include "console/crt/runtime_library.h"
#include "console/exports.h"
#include "console/platform.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/progress.h"
#include "game/guest/core/thread_record.h"
#include "game/guest/image_data_bindings.h"
#include "game/guest/image_data_text_ids.h"
#include "game/guest/screens/leaderboard_records.h"
#include "game/guest/script/stats_rows.h"
#include "runtime/rex/kernel/thread.h"
#include "tests/guest/script/script_fixture.h"

namespace zt::guest::testing {
namespace {

namespace addr = console::addr;
using core::CataloguePack;
using core::CatalogueTrack;

class GameSongBindingsTest : public ScriptTest {
 protected:
  void SetUp() override {
    InstallArchive({{"init.lua", ""}});
    CreateState();
    // The catalogue has to be constructed before MakePack can insert packs and tracks into it.
    core::SongCatalogueConstruct(ctx(), image::Read(image::kSongCatalogue));
    // The id comes in r4 and the element's address goes back in r3. An id that is not in elements_
    // gives 0, which the bindings must take as no element.
    Record(image::kFindElementByIdEntry, [this](rex::PPCContext& c) {
      auto it = elements_.find(int32_t(c.r[4]));
      c.r[3] = it == elements_.end() ? 0 : it->second;
    });
    // An event becomes one string, its name and two floats with six decimals, such as
    // "ContentScanDone 0.000000 0.000000".
    Record(image::kQueueUiEventEntry, [this](rex::PPCContext& c) {
      events_.push_back(c.memory->ReadCString(uint32_t(c.r[4])) + " " + std::to_string(c.f[1]) + " " +
                        std::to_string(c.f[2]));
    });
  }

  // A pack of the catalogue with one track per score row, named "song<row>";
  // view words: pack 2000 + 100 variant + 10 level, track 1000 + the same +
  // its row, each with a bit above the low 16.
  uint32_t MakePack(int32_t id, const std::vector<int32_t>& rows) {
    const uint32_t pack = Block(sizeof(CataloguePack));
    core::CataloguePackDefaults(ctx(), pack);
    CataloguePack* p = memory().View<CataloguePack>(pack);
    p->id = id;
    p->unlockFireworkUSize = 0.25f;
    p->unlockFireworkVSize = 0.5f;
    // k / 3 is the variant and k % 3 the level, so the sixth word, k = 5, holds 2000 + 100 + 20 =
    // 2120 above the extra 0x10000. A script that saw 67656 would have been given the whole word
    // instead of its low half.
    for (int32_t k = 0; k < 6; ++k) p->leaderboardViews[k] = 0x10000 + 2000 + 100 * (k / 3) + 10 * (k % 3);
    core::CatalogueInsertPack(ctx(), image::Read(image::kSongCatalogue), pack);
    for (int32_t row : rows) {
      const uint32_t track = Block(sizeof(CatalogueTrack));
      core::CatalogueTrackDefaults(ctx(), track);
      console::StringAssign(ctx(), track + uint32_t(offsetof(CatalogueTrack, fileName)), "song" + std::to_string(row));
      CatalogueTrack* t = memory().View<CatalogueTrack>(track);
      t->id = row;
      t->pack = pack;
      for (int32_t k = 0; k < 6; ++k) t->leaderboardViews[k] = 0x10000 + 1000 + 100 * (k / 3) + 10 * (k % 3) + row;
      // Row and level can be read off an icon: row 6 at level 1 has u = 6 + 0.125 * 2 = 6.25 and v
      // = -6. Eighths are exact in float, so the tests can compare for equality.
      for (int32_t level = 0; level < 3; ++level) {
        t->unlockIcons[level].u = float(row) + 0.125f * float(level + 1);
        t->unlockIcons[level].v = -float(row);
      }
      // Tracks are appended in the order of `rows`, and that order is the position by which
      // GetSongInfo and GetSongList count them.
      core::CatalogueAppendTrack(ctx(), pack, track);
      core::CatalogueInsertTrack(ctx(), image::Read(image::kSongCatalogue), track);
    }
    return pack;
  }

  // Unlocks bit `bit` of player `player`'s unlock set.
  void Unlock(uint32_t player, uint32_t bit) {
    core::ProgressRecord* r = memory().View<core::ProgressRecord>(core::ProgressRecordAddress(player));
    // ORed in, so earlier unlocks stay. The tests form the bit as score row + 35 * level: row 6 at
    // level 1 is bit 41, which is bit 9 of word 1.
    r->saved.unlockedSet[bit / 32] = uint32_t(r->saved.unlockedSet[bit / 32]) | (1u << (bit % 32));
  }
  // The current player decides whose unlock set the song functions read.
  void SetCurrentPlayer(uint32_t player) {
    memory().View<core::ProfileJobs>(image::Read(image::kProfileJobs))->currentPlayer = player;
  }
  core::GameSetup* GameSetupView() { return memory().View<core::GameSetup>(setup()); }
  core::Game* G() { return memory().View<core::Game>(game()); }
  // The record lies inside the game object, so its address is an offset from game() and not a
  // pointer to load.
  uint32_t JobRecord() { return game() + uint32_t(offsetof(core::Game, jobThread)); }

  // The number of results of `call`, -1 when the script failed.
  int Results(const std::string& call) {
    // select('#', ...) also counts nil results, which tells a call that returns nothing from one
    // that returns nil. After a failed run the global would still hold an older count, hence the
    // separate -1.
    if (Run("results = select('#', " + call + ")") != 0) return -1;
    return int(Number("results"));
  }
  std::string TextRecord(uint32_t index) { return Text(image::Read(image::kTextRecords) + 256 * index); }

  std::map<int32_t, uint32_t> elements_;
  std::vector<std::string> events_;
};

TEST_F(GameSongBindingsTest, WrongArgumentsDoNothingAndReturnNothing) {
  // With tracks in the catalogue and the callees recorded, a call whose arguments were wrongly
  // accepted would find something to return or leave a line in the log.
  MakePack(0, {0, 1});
  RecordAll({&image::kCurrentSongRecordWordEntry, &image::kCurrentLeaderboardViewEntry,
             &image::kSongLeaderboardViewEntry, &image::kStartWorkerThreadEntry});
  Record(addr::kSysUserGetSigninState, "signin state");
  // Several functions that take no arguments refuse a call with one, even when it is nil, so they
  // go by the number of arguments and not by their values.
  const char* calls[] = {
      "game.GetCurrentSongWord(nil)",
      "game.GetLeaderboardView(0)",
      "game.GetSongLeaderboardView(1, 0, 0)",
      "game.GetSongLeaderboardView('song0', '0', 0)",
      "game.GetSongLeaderboardView('song0', 0)",
      "game.ShowMarketplace('0')",
      "game.ShowAchievements()",
      "game.ShowGamerCard(1, 2)",
      "game.ShowGamerCard(1, 2, '0')",
      "game.GetElementNumber('1')",
      "game.StartContentScan(0)",
      "game.PollWorkerThread(false)",
      "game.GetSongInfo(0, 0)",
      "game.GetSongInfo(0, '0', 0)",
      "game.GetSongCounts({})",
      "game.GetSongList(0)",
      "game.GetSongList('0', 0)",
  };
  for (const char* call : calls) {
    capture.Clear();
    EXPECT_EQ(Results(call), 0) << call << " " << last_error;
    // A refusal is silent: it gives no results and raises no script error either.
    EXPECT_FALSE(capture.Contains("[script] error")) << call;
  }
  EXPECT_TRUE(log.calls().empty()) << log.calls().front();
  EXPECT_TRUE(events_.empty());
  // GetSongList writes song names into the text records, so an empty record 0 shows that the
  // refused list calls wrote nothing there.
  EXPECT_EQ(TextRecord(0), "");
}

TEST_F(GameSongBindingsTest, CurrentSongWordIsThePacksLeadingWordUnsigned) {
  const uint32_t pack = Block(sizeof(CataloguePack));
  uint32_t answer = 0;
  // The entry answers with the address of a pack, and the binding reads the word at that address.
  // An answer of 0 means no pack and gives the image's kNoSongWord.
  Record(image::kCurrentSongRecordWordEntry, [&](rex::PPCContext& c) {
    EXPECT_EQ(uint32_t(c.r[3]), game());
    c.r[3] = answer;
  });
  // The id -2 reads as 2^32 - 2 = 4294967294. In the last case the pack still holds 7, which must
  // not be used.
  const struct {
    uint32_t pack;
    int32_t id;
    double number;
  } cases[] = {{pack, 7, 7.0}, {pack, -2, 4294967294.0}, {0, 7, double(image::Read(memory(), image::kNoSongWord))}};
  for (const auto& c : cases) {
    answer = c.pack;
    memory().View<CataloguePack>(pack)->id = c.id;
    ASSERT_EQ(Run("word = game.GetCurrentSongWord()"), 0) << last_error;
    EXPECT_EQ(Number("word"), c.number) << c.id;
  }
}

// Through the gameplay code's own view look-up.
TEST_F(GameSongBindingsTest, SongViewsOfATrackAndItsPack) {
  MakePack(0, {4, 9});
  // Level and variant follow the name: level 2 and variant 1 pick word 1 * 3 + 2 = 5, which for
  // song9 is 1000 + 100 + 20 + 9 = 1129. A level of 0.9 is cut to 0. An unknown name, a level of 3
  // or a variant of 2 gives the number 0.
  const struct {
    const char* call;
    double view;
  } cases[] = {
      {"game.GetSongLeaderboardView('song9', 2, 1, true)", 2120},  // the pack's sixth word
      {"game.GetSongLeaderboardView('song9', 2, 1)", 1129},        // the track's sixth
      {"game.GetSongLeaderboardView('song9', 2, 1, false)", 1129},
      {"game.GetSongLeaderboardView('song9', 2, 1, 1)", 1129},  // only the boolean true picks the pack
      {"game.GetSongLeaderboardView('song4', 0.9, 0, true)", 2000},
      {"game.GetSongLeaderboardView('song4', 1, 0)", 1014},
      {"game.GetSongLeaderboardView('nosong', 0, 0)", 0},
      {"game.GetSongLeaderboardView('song4', 0, 2)", 0},
      {"game.GetSongLeaderboardView('song4', 3, 0)", 0},
      {"game.GetSongLeaderboardView('song4', 4294967297, 0)", 0},  // saturates, not wrapping to 1
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Run(std::string("view = ") + c.call), 0) << last_error;
    EXPECT_EQ(Number("view"), c.view) << c.call;
  }
}

TEST_F(GameSongBindingsTest, ViewOfTheCurrentPlayNeedsOnePlayer) {
  MakePack(0, {3});
  const uint32_t stream = Block(256);
  // The string at offset 100 names the song being played. The block holds no string object yet, so
  // StringInit has to come before StringAssign.
  console::StringInit(ctx(), stream + 100);
  console::StringAssign(ctx(), stream + 100, "song3");
  G()->musicStream = stream;
  GameSetupView()->level = 2;
  GameSetupView()->singlePlayerVariant = 1;
  const struct {
    int32_t players;
    double view;
  } cases[] = {{1, 1123}, {2, 0}};
  // Row 3 at level 2 and variant 1 gives 1000 + 100 + 20 + 3 = 1123. With two players the answer
  // is 0 although the song and level are unchanged.
  for (const auto& c : cases) {
    GameSetupView()->playerCount = c.players;
    ASSERT_EQ(Run("view = game.GetLeaderboardView()"), 0) << last_error;
    EXPECT_EQ(Number("view"), c.view) << c.players;
  }
}

// The panel a user gets by sign-in state, with the panels' arguments.
TEST_F(GameSongBindingsTest, PanelsByTheUsersSignInState) {
  // Each user's state equals the user's number. The marketplace needs state 2, the achievements
  // open from state 1 on, and otherwise the sign-in panel comes up.
  const std::map<uint32_t, uint32_t> states = {{0, 0}, {1, 1}, {2, 2}};
  Record(addr::kSysUserGetSigninState, "state", [&](rex::PPCContext& c) {
    auto it = states.find(uint32_t(c.r[3]));
    c.r[3] = it == states.end() ? 0 : it->second;
  });
  std::string args;
  Record(addr::kSysShowMarketplaceUI, "marketplace", [&](rex::PPCContext& c) {
    args = std::to_string(uint32_t(c.r[3])) + " " + std::to_string(uint32_t(c.r[4])) + " " +
           std::to_string(uint32_t(c.r[5])) + " " + std::to_string(uint32_t(c.r[6]));
  });
  Record(addr::kSysShowSigninUI, "signin",
         [&](rex::PPCContext& c) { args = std::to_string(uint32_t(c.r[3])) + " " + std::to_string(uint32_t(c.r[4])); });
  Record(addr::kSysShowAchievementsUI, "achievements",
         [&](rex::PPCContext& c) { args = std::to_string(uint32_t(c.r[3])); });
  // The second sign-in argument depends on the panel asked for: 2 for the marketplace, 0 for the
  // achievements. The user number wraps here, so 4294967298 = 2^32 + 2 means user 2, unlike the
  // saturating level of GetSongLeaderboardView.
  const struct {
    const char* call;
    const char* panel;
    const char* args;
  } cases[] = {
      {"game.ShowMarketplace(2)", "marketplace", "2 1 0 4294967295"},
      {"game.ShowMarketplace(1)", "signin", "1 2"},  // signed in locally only
      {"game.ShowMarketplace(0)", "signin", "1 2"},
      {"game.ShowMarketplace(4294967298)", "marketplace", "2 1 0 4294967295"},  // wrapping
      {"game.ShowAchievements(1)", "achievements", "1"},
      {"game.ShowAchievements(2)", "achievements", "2"},
      {"game.ShowAchievements(0)", "signin", "1 0"},
  };
  for (const auto& c : cases) {
    log.Clear();
    args.clear();
    EXPECT_EQ(Results(c.call), 0) << c.call << " " << last_error;
    // The whole log is compared, so the state must be asked once, before the one panel that opens.
    EXPECT_EQ(log.calls(), (std::vector<std::string>{"state", c.panel})) << c.call;
    EXPECT_EQ(args, c.args) << c.call;
  }
}

// The console's own panels: each logs that it is not available here.
TEST_F(GameSongBindingsTest, PanelsLogThatTheyAreNotAvailable) {
  // Only the sign-in state is replaced: 1 for user 1 and 2 for the others. The panel exports are
  // left alone, so the console's own code writes the expected lines.
  Record(addr::kSysUserGetSigninState, "state", [](rex::PPCContext& c) { c.r[3] = c.r[3] == 1 ? 1 : 2; });
  const struct {
    const char* call;
    const char* line;
  } cases[] = {
      {"game.ShowMarketplace(0)", "[console] the marketplace panel is not available in this edition (user 0)"},
      {"game.ShowMarketplace(1)", "[console] the sign-in panel is not available in this edition"},
      {"game.ShowAchievements(1)", "[console] the achievements panel is not available in this edition (user 1)"},
  };
  for (const auto& c : cases) {
    capture.Clear();
    EXPECT_EQ(Results(c.call), 0) << c.call << " " << last_error;
    EXPECT_TRUE(capture.Contains(c.line)) << c.call;
  }
}

TEST_F(GameSongBindingsTest, GamerCardOfASortedRowOfALeaderboardScreen) {
  const uint32_t screen = Block(sizeof(ui::LeaderboardScreen));
  const uint32_t other = Block(sizeof(ui::LeaderboardScreen));
  ui::LeaderboardScreen* s = memory().View<ui::LeaderboardScreen>(screen);
  s->base.type = ui::kLeaderboardScreenType;
  const uint32_t rows = console::NewCountedArray(ctx(), 3, sizeof(script::StatsRow));
  // The last digits name the row: an xuid ending in 12 is row 2.
  for (uint32_t i = 0; i < 3; ++i) {
    memory().View<script::StatsRow>(rows + i * uint32_t(sizeof(script::StatsRow)))->xuid = 0xE000000000000010ull + i;
  }
  // A sorted record takes 8 bytes and starts with the address of a row, and rows are 1088 bytes
  // apart. The block has room for 8 records but the count is 4, so index 4 lies in memory that
  // exists and must still be refused.
  const uint32_t sorted = Block(8 * 8);
  // Sorted records: rows 2, 0, then one between two rows and one past them.
  const uint32_t addresses[] = {rows + 2 * 1088, rows, rows + 100, rows + 3 * 1088};
  for (uint32_t i = 0; i < 4; ++i) memory().Write<uint32_t>(sorted + 8 * i, addresses[i]);
  // The same rows under an element of another type.
  for (uint32_t e : {screen, other}) {
    s = memory().View<ui::LeaderboardScreen>(e);
    s->rows = rows;
    s->sortedRows.data = sorted;
    s->sortedRows.capacity = 8;
    s->sortedRows.count = 4;
  }
  memory().View<ui::UiElement>(other)->type = ui::kListElementType;
  elements_[5] = screen;
  elements_[6] = other;
  std::string shown;
  // The xuid fills all 64 bits of r4, so it is printed as sixteen hex digits.
  Record(addr::kSysShowGamerCardUI, "card", [&](rex::PPCContext& c) {
    char text[64];
    std::snprintf(text, sizeof(text), "%u %016llx", uint32_t(c.r[3]), static_cast<unsigned long long>(c.r[4]));
    shown = text;
  });
  // The arguments are element id, sorted index and user: (5, 0, 1) takes sorted record 0, which
  // points to row 2, and shows its xuid to user 1. 4294967296 is 2^32 and wraps to 0, both as an
  // index and as a user.
  const struct {
    const char* call;
    const char* shown;
  } cases[] = {
      {"game.ShowGamerCard(5, 0, 1)", "1 e000000000000012"},
      {"game.ShowGamerCard(5, 1, 4294967296)", "0 e000000000000010"},
      {"game.ShowGamerCard(5, 2, 0)", ""},  // not at a row's start
      {"game.ShowGamerCard(5, 3, 0)", ""},  // past the rows
      {"game.ShowGamerCard(5, 4, 0)", ""},  // past the sorted rows
      {"game.ShowGamerCard(5, -1, 0)", ""},
      {"game.ShowGamerCard(5, 4294967296, 0)", "0 e000000000000012"},  // wrapping: record 0
      {"game.ShowGamerCard(6, 0, 0)", ""},                             // not a leaderboard screen
      {"game.ShowGamerCard(7, 0, 0)", ""},
  };
  for (const auto& c : cases) {
    shown.clear();
    EXPECT_EQ(Results(c.call), 0) << c.call << " " << last_error;
    EXPECT_EQ(shown, c.shown) << c.call;
  }
  // The sorted records still point at the old rows here, so the binding has to look at `rows` and
  // must not follow them.
  s = memory().View<ui::LeaderboardScreen>(screen);
  s->rows = 0;  // no read yet
  EXPECT_EQ(Results("game.ShowGamerCard(5, 0, 0)"), 0);
  EXPECT_EQ(shown, "");
  console::DeleteCountedArray(ctx(), rows);
}

TEST_F(GameSongBindingsTest, TitleLaunchPreparesTheDeviceThenLaunchesTheFixedImage) {
  Record(image::kPrepareTitleLaunchEntry);
  std::string launched;
  // The recorded launch returns, unlike the console's own, so the script runs to its end and the
  // order and arguments of the calls can be checked.
  Record(addr::kSysLaunchNewImage, "launch", [&](rex::PPCContext& c) {
    launched = c.memory->ReadCString(uint32_t(c.r[3])) + " " + std::to_string(uint32_t(c.r[4]));
  });
  EXPECT_EQ(Results("game.LaunchTitleImage('ignored')"), 0) << last_error;
  EXPECT_EQ(log.calls(), (std::vector<std::string>{"PrepareTitleLaunch", "launch"}));
  // The path comes from the image; the script's argument has no influence on it.
  EXPECT_EQ(launched, image::Read(memory(), image::kTitleImagePath) + " 0");
}

// The console's launch ends the calling thread: the end passes the script
// runtime as a host exception and reaches the caller of the script.
TEST_F(GameSongBindingsTest, TitleLaunchEndsTheCallingThreadThroughTheScript) {
  Record(image::kPrepareTitleLaunchEntry);
  std::vector<std::string> launched;
  console::platform().set_launch_handler([&](const std::string& path) { launched.push_back(path); });
  // The assignment after the launch must not run, which the check of `ended` confirms below.
  EXPECT_THROW(Run("game.LaunchTitleImage() ended = false"), rex::kernel::ThreadExit);
  // The handler refers to the local `launched`, so it has to be taken off the shared platform
  // object before this test returns.
  console::platform().set_launch_handler({});
  // The exception cut the script short, so whatever it left on the Lua stack is dropped before the
  // state is used again.
  lua_settop(L(), 0);
  EXPECT_EQ(launched, (std::vector<std::string>{image::Read(memory(), image::kTitleImagePath)}));
  EXPECT_TRUE(capture.Contains("[console] launch of " + image::Read(memory(), image::kTitleImagePath) +
                               " requested: the game ends"));
  EXPECT_EQ(log.count("PrepareTitleLaunch"), 1u);
  EXPECT_EQ(Global("ended"), "");
  ASSERT_EQ(Run("after = 1"), 0) << last_error;  // the state still serves
  EXPECT_EQ(Number("after"), 1);
}

TEST_F(GameSongBindingsTest, ElementNumberIsTheValueWordInSinglePrecision) {
  const uint32_t element = Block(sizeof(ui::UiElement));
  elements_[3] = element;
  // The value word is the one directly before `type` in the element.
  const uint32_t word = element + uint32_t(offsetof(ui::UiElement, type)) - 4;
  // 16777217 is 2^24 + 1, which a float cannot hold, so it becomes 16777216. 0xFFFFFFFF is read as
  // unsigned and rounds up to 2^32. The id 3.7 is cut to 3.
  const struct {
    uint32_t value;
    double number;
  } cases[] = {{12, 12.0}, {16777217, 16777216.0}, {0xFFFFFFFF, 4294967296.0}};
  for (const auto& c : cases) {
    memory().Write<uint32_t>(word, c.value);
    ASSERT_EQ(Run("n = game.GetElementNumber(3.7)"), 0) << last_error;
    EXPECT_EQ(Number("n"), c.number) << c.value;
  }
  // No element has the id 4, so nothing is returned, not even a 0.
  EXPECT_EQ(Results("game.GetElementNumber(4)"), 0);
}

TEST_F(GameSongBindingsTest, ContentScanStartsOnTheJobRecord) {
  std::vector<uint32_t> args;
  // The answer 1 reaches the script as true. The arguments must be the job record, the address of
  // the rescan's thread function and 0.
  Record(image::kStartWorkerThreadEntry, [&](rex::PPCContext& c) {
    args = {uint32_t(c.r[3]), uint32_t(c.r[4]), uint32_t(c.r[5])};
    c.r[3] = 1;
  });
  ASSERT_EQ(Run("started = tostring(game.StartContentScan())"), 0) << last_error;
  EXPECT_EQ(Global("started"), "true");
  EXPECT_EQ(args, (std::vector<uint32_t>{JobRecord(), image::Read(image::kRescanContentThreadEntry), 0u}));
  // The scan has only just started, so the event that reports its end must not be queued yet.
  EXPECT_TRUE(events_.empty());
}

// The job record serves one job at a time: while the profile save runs the
// rescan is refused and the scripts hear at once that it is over.
TEST_F(GameSongBindingsTest, RescanWhileAProfileSaveRuns) {
  // Sets up by hand the state of a running save: the pending flag, the running state and the
  // save's thread function. StartWorkerThread is not recorded here, so its own refusal is what the
  // script sees.
  core::ThreadRecordInit(ctx(), JobRecord());
  core::SetProfileJobFlag(memory(), core::ProfileJobFlag::kSavePending, true);
  memory().AtomicStore32(JobRecord() + uint32_t(offsetof(core::ThreadRecord, state)), core::kJobRunning);
  memory().View<core::ThreadRecord>(JobRecord())->entry = image::Read(image::kProgressSaveThreadEntry);
  ASSERT_EQ(Run("started = tostring(game.StartContentScan())"), 0) << last_error;
  EXPECT_EQ(Global("started"), "false");
  // A refused start must not overwrite the function of the job that is still running.
  EXPECT_EQ(memory().View<core::ThreadRecord>(JobRecord())->entry, image::Read(image::kProgressSaveThreadEntry));
  EXPECT_EQ(events_, (std::vector<std::string>{"ContentScanDone 0.000000 0.000000"}));
}

TEST_F(GameSongBindingsTest, PollByTheJobsState) {
  uint32_t released = 1;
  Record(image::kReleaseFinishedThreadEntry, [&](rex::PPCContext& c) { c.r[3] = released; });
  // A finished job is released and gives one event, whatever the release answers. An idle record
  // gives the event without a release, and a running job gives neither.
  const struct {
    uint32_t state;
    uint32_t released;
    size_t events;
    size_t releases;
  } cases[] = {{core::kJobFinished, 1, 1, 1},
               {core::kJobFinished, 0, 1, 1},
               {core::kJobIdle, 1, 1, 0},
               {core::kJobRunning, 1, 0, 0}};
  for (const auto& c : cases) {
    log.Clear();
    events_.clear();
    released = c.released;
    memory().AtomicStore32(JobRecord() + uint32_t(offsetof(core::ThreadRecord, state)), c.state);
    EXPECT_EQ(Results("game.PollWorkerThread()"), 0) << last_error;
    EXPECT_EQ(events_.size(), c.events) << c.state;
    EXPECT_EQ(log.count("ReleaseFinishedThread"), c.releases) << c.state;
  }
}

TEST_F(GameSongBindingsTest, SongInfoGivesTheIconOfTheLevelOrTheLockedPlace) {
  MakePack(0, {0});
  // Row 6 stands at position 1 of its pack, so an unlock looked up by position instead of score
  // row would be missed.
  MakePack(1, {20, 6});
  SetCurrentPlayer(1);
  Unlock(1, 6 + 35 * 1);  // row 6, level 1
  Unlock(0, 6 + 35 * 2);  // another player's: not read
  const float c = image::Read(memory(), image::kSongIconConstant);
  // A locked level gives the image's constant less the icon size, c - 0.25 and c - 0.5. The
  // boolean true as fourth argument gives the level's own icon, for level 2 of row 6 u = 6 + 0.125
  // * 3 = 6.375, while the number 1 does not.
  const struct {
    const char* call;
    int results;
    float u, v;
  } cases[] = {
      {"game.GetSongInfo(1, 1, 1)", 4, 6.25f, -6.0f},
      {"game.GetSongInfo(1, 1, 2)", 4, c - 0.25f, c - 0.5f},
      {"game.GetSongInfo(1, 1, 2, true)", 4, 6.375f, -6.0f},  // locked, counted as unlocked
      {"game.GetSongInfo(1, 1, 2, 1)", 4, c - 0.25f, c - 0.5f},
      {"game.GetSongInfo(1, 0, 0, true)", 4, 20.125f, -20.0f},
      {"game.GetSongInfo(1, 1, 3, true)", 0, 0, 0},  // three levels only
      {"game.GetSongInfo(1, 1, -1)", 0, 0, 0},
      {"game.GetSongInfo(1, 2, 0)", 0, 0, 0},
      {"game.GetSongInfo(2, 0, 0)", 0, 0, 0},
  };
  for (const auto& k : cases) {
    // All four globals are assigned in each case, so values of an earlier case cannot linger.
    ASSERT_EQ(Run(std::string("n = select('#', ") + k.call + ") a, b, w, h = " + k.call), 0) << last_error;
    EXPECT_EQ(Number("n"), k.results) << k.call;
    if (k.results != 4) continue;
    EXPECT_EQ(Number("a"), k.u) << k.call;
    EXPECT_EQ(Number("b"), k.v) << k.call;
    EXPECT_EQ(Number("w"), 0.25) << k.call;
    EXPECT_EQ(Number("h"), 0.5) << k.call;
  }
}

// The list's flags and texts; a Lua text of the table: one "lll" of 0/1 per
// entry (levels 0 to 2), "-" for a missing entry.
constexpr const char* kListScript =
    "t, n = game.GetSongList(%s) s = '' for i = 1, 5 do local u = t[i] "
    "if u then s = s .. (u[1] and '1' or '0') .. (u[2] and '1' or '0') .. (u[3] and '1' or '0') .. ' ' "
    "else s = s .. '- ' end end";

TEST_F(GameSongBindingsTest, SongListFlagsGoByScoreRow) {
  MakePack(0, {0, 1});
  // The list goes by the pack's position and not its id: position 1 finds this pack with id 3, and
  // position 2 finds none.
  MakePack(3, {10, 11, 40});
  Unlock(0, 0);        // position 0 of every pack, row 0 level 0
  Unlock(0, 1 + 35);   // row 1 level 1
  Unlock(0, 10);       // row 10 level 0
  Unlock(0, 11 + 70);  // row 11 level 2
  Unlock(0, 40);       // row 5 level 1: a row of 40 is no row of the tables
  // The arguments are the pack's position and the first text record to fill, so "1, 10" puts three
  // names into records 10 to 12. Row 40 shows 000 although bit 40 is set.
  const struct {
    const char* args;
    const char* flags;
    double count;
  } cases[] = {
      {"0, 0", "100 010 - - - ", 2},
      {"1, 10", "100 001 000 - - ", 3},
      {"2, 0", "- - - - - ", 0},
  };
  for (const auto& c : cases) {
    char code[512];
    std::snprintf(code, sizeof(code), kListScript, c.args);
    ASSERT_EQ(Run(code), 0) << last_error;
    EXPECT_EQ(Global("s"), c.flags) << c.args;
    EXPECT_EQ(Number("n"), c.count) << c.args;
  }
  EXPECT_EQ(TextRecord(10), "song10");
  EXPECT_EQ(TextRecord(11), "song11");
  EXPECT_EQ(TextRecord(12), "song40");
}

TEST_F(GameSongBindingsTest, SongListStopsAtTheLastTextRecord) {
  MakePack(0, {0, 1, 2, 3});
  char code[512];
  // Record 127 is the last one. song0 and song1 fill 126 and 127, the third track gets its flags
  // but no text, and the list ends there with a count of 2.
  std::snprintf(code, sizeof(code), kListScript, "0, 126");
  ASSERT_EQ(Run(code), 0) << last_error;
  EXPECT_EQ(Global("s"), "000 000 000 - - ");  // the third track's entry stays
  EXPECT_EQ(Number("n"), 2);
  EXPECT_EQ(TextRecord(126), "song0");
  EXPECT_EQ(TextRecord(127), "song1");
  // A start before the first record ends the list in the same way: the first track gets its flags,
  // no text is written and the count is 0.
  std::snprintf(code, sizeof(code), kListScript, "0, -1");
  ASSERT_EQ(Run(code), 0) << last_error;
  EXPECT_EQ(Global("s"), "000 - - - - ");
  EXPECT_EQ(Number("n"), 0);
  EXPECT_EQ(TextRecord(0), "");
}

TEST_F(GameSongBindingsTest, SongCountsIsThePackCount) {
  ASSERT_EQ(Run("n = game.GetSongCounts()"), 0) << last_error;
  EXPECT_EQ(Number("n"), 0);
  MakePack(0, {});
  // The ids leave gaps and are not inserted in order, so a count taken from the highest id would
  // give 5 instead of 3.
  MakePack(4, {1});
  MakePack(2, {2});
  ASSERT_EQ(Run("n = game.GetSongCounts()"), 0) << last_error;
  EXPECT_EQ(Number("n"), 3);
}

TEST_F(GameSongBindingsTest, AchievementsOnlyForOnePlayerAndTheTimersAlways) {
  uint32_t awarded = 0;
  Record(image::kAwardAchievementsEntry, [&](rex::PPCContext& c) {
    EXPECT_EQ(uint32_t(c.r[3]), game());
    awarded = uint32_t(c.r[4]);
  });
  const float reset = image::Read(memory(), image::kPlayTimerReset);
  // With one player the bits 0x805 are awarded and cleared; with two they stay pending and nothing
  // is awarded. Without bits the entry is not called even for one player.
  const struct {
    int32_t players;
    uint32_t bits;
    size_t awards;
    uint32_t left;
  } cases[] = {{1, 0x805, 1, 0}, {2, 0x805, 0, 0x805}, {1, 0, 0, 0}};
  for (const auto& c : cases) {
    log.Clear();
    awarded = 0;
    GameSetupView()->playerCount = c.players;
    GameSetupView()->pendingAchievements = c.bits;
    // Set anew in each case, because the case before has already left the flag and both timers at
    // their expected values.
    G()->loopFlag = 0;
    G()->pauseFade = 7.0f;
    G()->playClock = 9.0f;
    EXPECT_EQ(Results("game.AwardAchievements(1)"), 0) << last_error;
    EXPECT_EQ(log.count("AwardAchievements"), c.awards) << c.players;
    if (c.awards != 0) {
      EXPECT_EQ(awarded, c.bits);
    }
    EXPECT_EQ(uint32_t(GameSetupView()->pendingAchievements), c.left) << c.players;
    EXPECT_EQ(G()->loopFlag, 1) << c.players;
    EXPECT_EQ(float(G()->pauseFade), reset) << c.players;
    EXPECT_EQ(float(G()->playClock), reset) << c.players;
  }
}

TEST_F(GameSongBindingsTest, FaderAndUnlocksGoToTheGameplayCode) {
  std::vector<std::string> args;
  // Addresses are logged relative to the game: the fader call gets the game's `timers`, the unlock
  // update the game itself, hence 0.
  Record(image::kClearPlayFaderEntry,
         [&](rex::PPCContext& c) { args.push_back("fader " + std::to_string(uint32_t(c.r[3]) - game())); });
  Record(image::kUpdateBestScoreEntry,
         [&](rex::PPCContext& c) { args.push_back("unlocks " + std::to_string(uint32_t(c.r[3]) - game())); });
  EXPECT_EQ(Results("game.ClearPlayFader()"), 0) << last_error;
  // A surplus argument does not stop this function, whereas GetSongCounts refuses one.
  EXPECT_EQ(Results("game.UpdateSongUnlocks('any')"), 0) << last_error;
  EXPECT_EQ(args, (std::vector<std::string>{"fader " + std::to_string(offsetof(core::Game, timers)), "unlocks 0"}));
}

}  // namespace
}  // namespace zt::guest::testing
