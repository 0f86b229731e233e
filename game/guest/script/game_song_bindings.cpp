// The game module: songs, leaderboard views, the system panels and the content job.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "console/crt/platform_string.h"
#include "console/crt/runtime_library.h"
#include "console/exports.h"
#include "console/sys/system_ui.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_main.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/core/thread_record.h"
#include "game/guest/gameplay/achievements.h"
#include "game/guest/gameplay/play_fader.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/scores.h"
#include "game/guest/image_data.h"
#include "game/guest/image_data_bindings.h"
#include "game/guest/image_data_text_ids.h"
#include "game/guest/screens/leaderboard_records.h"
#include "game/guest/script/binding_args.h"
#include "game/guest/script/game_bindings.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/online_tasks.h"
#include "game/guest/script/stats_rows.h"
#include "game/guest/ui/text_ids.h"
#include "game/guest/ui/ui_script_entries.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::script {
namespace {

namespace addr = console::addr;
using core::CataloguePack;
using core::CatalogueTrack;

// Sign-in states of a console user.
constexpr uint32_t kSignedInLocally = 1;
// The marketplace panel insists on exactly this state, while the achievements panel accepts every
// state but 0, so a local sign-in is enough there.
constexpr uint32_t kSignedInToService = 2;
// The marketplace panel's offer arguments: every offer of the title.
constexpr uint32_t kMarketplaceKind = 1;
constexpr uint32_t kMarketplaceOfferHigh = 0;
constexpr uint32_t kMarketplaceOfferLow = 0xFFFFFFFF;
// The sign-in panel: one pane, flags by the panel that asked for it.
constexpr uint32_t kSigninPanes = 1;
constexpr uint32_t kSigninFlagsMarketplace = 2;
constexpr uint32_t kSigninFlagsAchievements = 0;
// The element's value word: the base's last word before its type number.
constexpr uint32_t kElementValueWord = offsetof(ui::UiElement, type) - 4;
constexpr uint32_t kStatsRowSize = sizeof(StatsRow);

// The game and catalogue pointers are read from the image on every call and never cached here, so
// a pointer that changes is picked up by the next binding that runs.
uint32_t GameAddress() { return image::Read(image::kGame); }
uint32_t Catalogue() { return image::Read(image::kSongCatalogue); }
uint32_t JobRecord() { return GameAddress() + uint32_t(offsetof(core::Game, jobThread)); }
core::GameSetup* Setup(rex::PPCContext& ctx) {
  return ctx.memory->View<core::GameSetup>(image::Read(image::kGameSetup));
}

// The address of the print routine itself comes from an image variable, so the call goes wherever
// that variable points at the time.
template <typename... Args>
void Debug(rex::PPCContext& ctx, const image::String& format, Args... args) {
  rex::Call(ctx, image::Read(image::kGameDebugPrint), PushImageText(ctx, format), args...);
}

// A refused start, a finished job and an idle job all report through this one event, so a script
// can wait for it in each of the three cases. The same value fills both number arguments.
void QueueScanDone(rex::PPCContext& ctx) {
  const float value = image::Read(*ctx.memory, image::kContentScanDoneValue);
  CallEntry<&ui::QueueUiEvent>(ctx, image::kQueueUiEventEntry, image::Read(image::kScreenManager),
                               PushImageText(ctx, image::kContentScanDoneEvent), value, value);
}

// The unlock set of the game's current user (0 or 1).
uint32_t CurrentUnlockSet(rex::PPCContext& ctx) {
  // This is the address of the set's first word; Unlocked adds the offset of the word that holds
  // its bit.
  return gameplay::CurrentProgressRecord(*ctx.memory) + uint32_t(offsetof(core::ProgressRecord, saved.unlockedSet));
}

// Whether the track's firework at `level` (0..2) is unlocked: bit score
// row + 35 x level. A row outside the tables reads as locked.
bool Unlocked(rex::PPCContext& ctx, uint32_t track, int32_t level) {
  // The row is tested while still signed, because a negative id turned into a bit number would
  // reach far outside the set. The level is not tested here, so callers must keep it within 0..2.
  const int32_t row = ctx.memory->View<CatalogueTrack>(track)->id;
  if (row < 0 || row >= int32_t(core::kProgressTrackCount)) return false;
  // With 35 tracks, row 10 at level 2 is bit 10 + 70 = 80, which is bit 16 of the word at byte
  // offset 8. The last bit, row 34 at level 2, is 104, so the set spans four words.
  const uint32_t bit = uint32_t(row) + core::kProgressTrackCount * uint32_t(level);
  return (ctx.memory->Read<uint32_t>(CurrentUnlockSet(ctx) + 4 * (bit / 32)) >> (bit % 32) & 1) != 0;
}

uint32_t SigninState(rex::PPCContext& ctx, uint32_t user) { return Platform(ctx, addr::kSysUserGetSigninState, user); }

// The result is 0 for an id without an element, and the callers then return no value to the
// script.
uint32_t FindElement(rex::PPCContext& ctx, int32_t id) {
  return CallEntry<&ui::FindElementById>(ctx, image::kFindElementByIdEntry, image::Read(image::kElementTypeRegistry),
                                         id);
}

// The StatsRow of sorted record `index` of a leaderboard screen: 0 unless
// the record lies among the sorted rows and names one of the screen's rows.
uint32_t SortedRow(rex::PPCContext& ctx, uint32_t screen, uint32_t index) {
  const ui::LeaderboardScreen* s = ctx.memory->View<ui::LeaderboardScreen>(screen);
  const uint32_t data = s->sortedRows.data;
  const int32_t count = s->sortedRows.count;
  const uint32_t rows = s->rows;
  // The count is checked for a positive value before its cast, since a negative one would become a
  // huge unsigned limit. The index must also lie below the capacity, so a count larger than the
  // storage cannot lead the read past it.
  if (data == 0 || rows == 0 || count <= 0 || index >= uint32_t(count) || int64_t(index) >= s->sortedRows.capacity) {
    return 0;
  }
  // The first word of a sort record is the guest address of the row it stands for, not a row
  // number.
  const uint32_t row = ctx.memory->Read<uint32_t>(data + index * uint32_t(sizeof(render::SortKeyRecord)));
  const uint32_t row_count = console::CountedArrayCount(ctx, rows);
  // The address must point at the start of a row inside the screen's own array. The test against
  // the array's start comes first because the unsigned subtraction would wrap for a lower address;
  // the remainder test rejects a pointer into the middle of a row.
  if (row < rows || (row - rows) % kStatsRowSize != 0 || (row - rows) / kStatsRowSize >= row_count) return 0;
  return row;
}

}  // namespace

// Pushes the id of the current song's pack, or a fixed number from the image when there is no such
// pack, so the script gets a number in both cases.
int ScriptGetCurrentSongWord(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L)) return 0;
  const uint32_t pack =
      CallEntry<&gameplay::CurrentSongRecordWord>(ctx, image::kCurrentSongRecordWordEntry, GameAddress());
  if (pack == 0) {
    lua_pushnumber(L, image::Read(*ctx.memory, image::kNoSongWord));
  } else {
    lua_pushnumber(L, double(ctx.memory->Read<uint32_t>(pack + uint32_t(offsetof(CataloguePack, id)))));
  }
  return 1;
}

int ScriptGetLeaderboardView(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L)) return 0;
  const uint32_t view =
      CallEntry<&gameplay::CurrentLeaderboardView>(ctx, image::kCurrentLeaderboardViewEntry, GameAddress());
  // Only the low 16 bits reach the script: a view of 0x00010023 is pushed as 0x23, which is 35.
  // The per-song binding below pushes its view whole.
  lua_pushnumber(L, double(view & 0xFFFF));
  return 1;
}

// Takes a name, two numbers and an optional flag. A missing or wrongly typed argument among the
// first three yields no return value, while the fourth is not checked and counts as false unless
// it is true.
int ScriptGetSongLeaderboardView(rex::PPCContext& ctx, lua_State* L) {
  if (!IsString(L, 1) || !IsNumber(L, 2) || !IsNumber(L, 3)) return 0;
  // The callee receives the guest address of Lua's own string, not a copy. The string stays at
  // index 1 of the stack during the call, which keeps it from being collected.
  const uint32_t name = GuestAddressOf(*ctx.memory, lua_tostring(L, 1));
  const uint32_t view =
      CallEntry<&gameplay::SongLeaderboardView>(ctx, image::kSongLeaderboardViewEntry, GameAddress(), name,
                                                Saturating(L, 2), Saturating(L, 3), 1, IsTrue(L, 4) ? 1u : 0u);
  lua_pushnumber(L, double(view));
  return 1;
}

int ScriptShowMarketplace(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1)) return 0;
  const uint32_t user = Wrapping(L, 1);
  // A user who is signed in only locally, state 1, gets the sign-in panel just like one who is not
  // signed in at all.
  if (SigninState(ctx, user) == kSignedInToService) {
    Platform(ctx, addr::kSysShowMarketplaceUI, user, kMarketplaceKind, kMarketplaceOfferHigh, kMarketplaceOfferLow);
  } else {
    Platform(ctx, addr::kSysShowSigninUI, kSigninPanes, kSigninFlagsMarketplace);
  }
  return 0;
}

int ScriptShowAchievements(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1)) return 0;
  const uint32_t user = Wrapping(L, 1);
  // Only state 0 leads to the sign-in panel here; a locally signed-in user goes straight to the
  // achievements.
  if (SigninState(ctx, user) == 0) {
    Platform(ctx, addr::kSysShowSigninUI, kSigninPanes, kSigninFlagsAchievements);
  } else {
    Platform(ctx, addr::kSysShowAchievementsUI, user);
  }
  return 0;
}

// The arguments are the element id of a leaderboard screen, the index of a sorted record and the
// user who opens the card. A failed lookup at any stage ends the call without showing a panel.
int ScriptShowGamerCard(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1) || !IsNumber(L, 2) || !IsNumber(L, 3)) return 0;
  const uint32_t element = FindElement(ctx, Saturating(L, 1));
  if (element == 0) return 0;
  // The type must be confirmed before SortedRow, which reads the element as a LeaderboardScreen;
  // another element type would have unrelated data at those offsets.
  if (ctx.memory->Read<int32_t>(element + uint32_t(offsetof(ui::UiElement, type))) != ui::kLeaderboardScreenType) {
    return 0;
  }
  const uint32_t row = SortedRow(ctx, element, Wrapping(L, 2));
  if (row == 0) return 0;
  const uint64_t xuid = ctx.memory->Read<uint64_t>(row + uint32_t(offsetof(StatsRow, xuid)));
  Platform(ctx, addr::kSysShowGamerCardUI, Wrapping(L, 3), xuid);
  return 0;
}

int ScriptLaunchTitleImage(rex::PPCContext& ctx, lua_State* /*L*/) {
  // The preparation has to come first, since the next call asks the platform to replace the
  // running title with the new image.
  CallEntry<&core::PrepareTitleLaunch>(ctx, image::kPrepareTitleLaunchEntry);
  Platform<void>(ctx, addr::kSysLaunchNewImage, PushImageText(ctx, image::kTitleImagePath), 0u);
  return 0;
}

int ScriptGetElementNumber(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1)) return 0;
  const uint32_t element = FindElement(ctx, Saturating(L, 1));
  if (element == 0) return 0;
  // The word is read as unsigned and passes through a float, so whole numbers above 16777216 can
  // be rounded: 16777217 reaches the script as 16777216.
  lua_pushnumber(L, double(float(ctx.memory->Read<uint32_t>(element + kElementValueWord))));
  return 1;
}

// Starts the content scan on the game's job record and tells the script whether it began. After a
// successful start the script is expected to call ScriptPollWorkerThread, which queues the done
// event once the job has finished.
int ScriptStartContentScan(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L)) return 0;
  const bool started = CallEntry<&core::StartWorkerThread>(ctx, image::kStartWorkerThreadEntry, JobRecord(),
                                                           image::Read(image::kRescanContentThreadEntry), 0u);
  if (started) {
    Debug(ctx, image::kDebugScanStarted);
  } else {
    Debug(ctx, image::kDebugScanRefused);
    // No job was started by this call, so the done event is queued at once instead of waiting for
    // a poll.
    QueueScanDone(ctx);
  }
  lua_pushboolean(L, started ? 1 : 0);
  return 1;
}

int ScriptPollWorkerThread(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L)) return 0;
  const uint32_t job = JobRecord();
  switch (core::ThreadRecordState(ctx, job)) {
    // The event is queued before the record is released, so a failed release changes nothing for
    // the script and merely prints a message.
    case core::kJobFinished:
      QueueScanDone(ctx);
      Debug(ctx, image::kDebugScanFinished);
      if (!CallEntry<&core::ReleaseFinishedThread>(ctx, image::kReleaseFinishedThreadEntry, job)) {
        Debug(ctx, image::kDebugScanNotReleased);
      }
      break;
    // With no job on the record, every poll queues the event again, so a script should stop
    // polling once it has received it.
    case core::kJobIdle:
      QueueScanDone(ctx);
      Debug(ctx, image::kDebugScanIdle);
      break;
    default:
      break;
  }
  // Nothing is pushed in any state; the script learns the outcome from the event alone.
  return 0;
}

// Returns four numbers for a track's icon at one level: its u and v, then the width and height
// that the pack sets for all its icons. A pack, track or level that does not exist returns
// nothing.
int ScriptGetSongInfo(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1) || !IsNumber(L, 2) || !IsNumber(L, 3)) return 0;
  const uint32_t pack = core::CataloguePackAt(ctx, Catalogue(), int32_t(Wrapping(L, 1)));
  if (pack == 0) return 0;
  const uint32_t track = core::PackTrackAt(ctx, pack, int32_t(Wrapping(L, 2)));
  if (track == 0) return 0;
  // Three levels: past them lie neither unlock bits nor icons.
  const int32_t level = Saturating(L, 3);
  if (level < 0 || level >= int32_t(core::kProgressLevelCount)) return 0;
  const CataloguePack* p = ctx.memory->View<CataloguePack>(pack);
  const float width = p->unlockFireworkUSize;
  const float height = p->unlockFireworkVSize;
  // A true fourth argument shows the unlocked icon whatever the unlock bit says.
  if (Unlocked(ctx, track, level) || IsTrue(L, 4)) {
    const core::UnlockIcon& icon = ctx.memory->View<CatalogueTrack>(track)->unlockIcons[level];
    lua_pushnumber(L, float(icon.u));
    lua_pushnumber(L, float(icon.v));
  } else {
    // The locked picture is placed by its far corner: u and v are the constant less the cell size.
    // If the constant were 1 and the cell 0.25 wide, u would be 0.75.
    const float c = image::Read(*ctx.memory, image::kSongIconConstant);
    lua_pushnumber(L, c - width);
    lua_pushnumber(L, c - height);
  }
  lua_pushnumber(L, width);
  lua_pushnumber(L, height);
  return 4;
}

int ScriptClearPlayFader(rex::PPCContext& ctx, lua_State* /*L*/) {
  CallEntry<&gameplay::ClearPlayFader>(ctx, image::kClearPlayFaderEntry,
                                       GameAddress() + uint32_t(offsetof(core::Game, timers)));
  return 0;
}

int ScriptAwardAchievements(rex::PPCContext& ctx, lua_State* /*L*/) {
  const uint32_t bits = Setup(ctx)->pendingAchievements;
  // Pending achievements are awarded only with exactly one player. Clearing the bits afterwards
  // keeps a second call from awarding them again; with more players they are left pending.
  if (Setup(ctx)->playerCount == 1 && bits != 0) {
    Debug(ctx, image::kDebugAwardAchievements, bits);
    CallEntry<&gameplay::AwardAchievements>(ctx, image::kAwardAchievementsEntry, GameAddress(), bits);
    Setup(ctx)->pendingAchievements = 0;
  }
  rex::Memory& m = *ctx.memory;
  const float reset = image::Read(m, image::kPlayTimerReset);
  // These writes happen whether or not something was awarded: the loop flag is set, and the pause
  // fade and the play clock take the same reset value.
  m.Write<uint8_t>(GameAddress() + core::kGameLoopFlag, 1);
  m.Write<float>(GameAddress() + core::kGamePauseFade, reset);
  m.Write<float>(GameAddress() + core::kGamePlayClock, reset);
  return 0;
}

int ScriptUpdateSongUnlocks(rex::PPCContext& ctx, lua_State* /*L*/) {
  CallEntry<&gameplay::UpdateBestScore>(ctx, image::kUpdateBestScoreEntry, GameAddress());
  return 0;
}

int ScriptGetSongCounts(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L)) return 0;
  // The result is the number of packs, not of tracks; ScriptGetSongList gives the track count of a
  // single pack.
  const int32_t packs = int32_t(uint32_t(ctx.memory->View<core::SongCatalogue>(Catalogue())->packs.size));
  lua_pushnumber(L, double(packs));
  return 1;
}

// Returns a table and a count for one pack, and stores the tracks' file names in text records
// numbered from the second argument. Entry i + 1 of the table holds the three unlock booleans of
// track i. An unknown pack gives an empty table and 0.
int ScriptGetSongList(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1) || !IsNumber(L, 2)) return 0;
  const uint32_t pack = core::CataloguePackAt(ctx, Catalogue(), int32_t(Wrapping(L, 1)));
  const uint32_t base = Wrapping(L, 2);
  lua_createtable(L, 0, 0);
  int32_t count = 0;
  if (pack != 0) {
    const int32_t tracks = ctx.memory->View<CataloguePack>(pack)->trackCount;
    count = tracks;
    for (int32_t i = 0; i < tracks; ++i) {
      const uint32_t track = core::PackTrackAt(ctx, pack, i);
      // A track that cannot be found leaves a hole in the table but still counts, so later tracks
      // keep their positions and text numbers.
      if (track == 0) continue;
      lua_createtable(L, 0, 0);
      for (int32_t level = 0; level < int32_t(core::kProgressLevelCount); ++level) {
        lua_pushboolean(L, Unlocked(ctx, track, level) ? 1 : 0);
        // The value just pushed lies at -1 and its table at -2. Storing it pops the value, which
        // leaves the stack ready for the next level.
        lua_rawseti(L, -2, level + 1);
      }
      lua_rawseti(L, -2, i + 1);
      const uint32_t name = console::StringText(*ctx.memory, track + uint32_t(offsetof(CatalogueTrack, fileName)));
      if (CallEntry<&ui::SetTextRecord>(ctx, image::kSetTextRecordEntry, image::Read(image::kTextRecords),
                                        base + uint32_t(i), name) == 0) {
        // A refused text record ends the list at this track. If track 3 is refused, the count is 3
        // although its table entry, number 4, has already been stored.
        count = i;
        break;
      }
    }
  }
  lua_pushnumber(L, double(count));
  return 2;
}

}  // namespace zt::guest::script
