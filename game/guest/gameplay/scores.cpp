/*
 * Finds the current song in the catalogue by the name of the music stream, and from that track and
 * the game setup picks leaderboard views, sends scores, keeps the best score and handles firework
 * unlocks. UpdateBestScore and WriteScores talk through newBest in the progress record: the first
 * sets or clears it, the second sends the song and pack views when it is set and then clears it,
 * so the best must be updated before the write. The unlock functions share one bit layout, made by
 * UnlockBit and taken apart again in PickUnlockedFirework. InProgressTables has to pass before an
 * id from the catalogue indexes the record.
 */
#include "game/guest/gameplay/scores.h"

#include <bit>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "console/crt/platform_string.h"
#include "console/crt/runtime_library.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/first_notice.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/gameplay/play_fader.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/script/live_session.h"
#include "game/guest/script/script_services.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::gameplay {
namespace {

using core::CataloguePack;
using core::CatalogueTrack;
using core::ProgressRecord;

// Unlock bits per level. Level 1 starts at bit 35, and the highest valid index is 35 * 2 + 34 =
// 104, so a track id of 35 would land on the first bit of the next level.
constexpr uint32_t kRows = 35;

uint32_t Catalogue() { return image::Read(image::kSongCatalogue); }

// The current song's name: the music stream's name string.
uint32_t CurrentSongName(const rex::Memory& m, uint32_t game) {
  return console::StringText(m, MusicStreamOf(m, game) + 100);
}

// Does no range check itself: callers first test the level with IsLevel and the track id with
// InProgressTables. Track id 5 at level 2 gives 35 * 2 + 5 = bit 75.
uint32_t UnlockBit(const rex::Memory& m, uint32_t track, int32_t level) {
  return uint32_t(kRows * uint32_t(level) + uint32_t(int32_t(m.View<CatalogueTrack>(track)->id)));
}

// A track of `pack` outside the progress tables; the pack named once.
bool OutsideProgressTables(rex::PPCContext& ctx, uint32_t pack, int32_t id, int32_t row) {
  const std::string root = console::StringRead(*ctx.memory, pack + offsetof(CataloguePack, rootPath));
  // The key joins pack id and root path without the track id, so further songs of the same pack
  // add no more warnings.
  if (core::FirstNotice(fmt::format("progress tables {} {}", id, root))) {
    REX_CORE_WARN("[songs] pack {} at {} has a song outside the progress tables (pack id {}, track id {}; the "
                  "tables hold pack ids 0 to {} and track ids 0 to {}): such a song keeps no best score or unlock",
                  id, root, id, row, core::kProgressPackCount - 1, kRows - 1);
  }
  // The result is fixed, so that InProgressTables can warn and refuse in one return.
  return false;
}

// Gives the guest address of the 32-bit word that holds `bit`; the caller still has to shift by
// bit % 32. Bit 75 is in word 2, 8 bytes into the set, at position 11.
uint32_t UnlockWord(uint32_t record, uint32_t bit) {
  return record + offsetof(ProgressRecord, saved.unlockedSet) + 4 * (bit / 32);
}

// Four words are 128 bits, enough for the highest index, 104.
bool AnyUnlock(const rex::Memory& m, uint32_t record) {
  for (uint32_t i = 0; i < 4; ++i) {
    if (m.Read<uint32_t>(record + offsetof(ProgressRecord, saved.unlockedSet) + 4 * i) != 0) return true;
  }
  return false;
}

// A 16-byte property record of the statistics write.
struct PropertyRecord {
  rex::be<uint32_t> id;
  // Tells how `value` is stored: 0 for a 32-bit integer, 1 for a 64-bit integer, 2 for a double.
  rex::be<uint32_t> kind;
  rex::be<uint64_t> value;
};
// BuildView lays the records end to end in guest memory, so padding here would shift each record
// after the first.
static_assert(sizeof(PropertyRecord) == 16);

PropertyRecord Int64Property(uint32_t id, int64_t v) { return {id, 1, uint64_t(v)}; }
// The shift puts the number into the first four bytes of the big-endian field. Going through
// uint32_t stops sign extension, so -1 is stored as 0xFFFFFFFF00000000.
PropertyRecord Int32Property(uint32_t id, int32_t v) { return {id, 0, uint64_t(uint32_t(v)) << 32}; }
PropertyRecord DoubleProperty(uint32_t id, double v) { return {id, 2, std::bit_cast<uint64_t>(v)}; }

// Copies the records to a guest stack block, since the build call takes a guest address and a
// count. The block is released on return, so its address must not be kept here for later.
void BuildView(rex::PPCContext& ctx, uint32_t task, uint32_t view, std::initializer_list<PropertyRecord> records) {
  rex::StackScope scope(ctx, uint32_t(records.size() * sizeof(PropertyRecord)));
  uint32_t a = scope.address();
  for (const PropertyRecord& r : records) {
    *ctx.memory->View<PropertyRecord>(a) = r;
    a += sizeof(PropertyRecord);
  }
  CallEntry<&script::StatsWriteTaskBuild>(ctx, image::kStatsWriteTaskBuildEntry, task, view, scope.address(),
                                          uint32_t(records.size()));
}

}  // namespace

// Searches again on each call, so the answer follows the stream's present name. 0 means no such
// track, and callers test for it before they view the record.
uint32_t FindCurrentSongRecord(rex::PPCContext& ctx, uint32_t game) {
  return CallEntry<&core::CatalogueFindTrack>(ctx, image::kCatalogueFindTrackEntry, Catalogue(),
                                              CurrentSongName(*ctx.memory, game));
}

// Returns the guest address of the pack. 0 stands both for an unknown song and for a track without
// a pack.
uint32_t CurrentSongRecordWord(rex::PPCContext& ctx, uint32_t game) {
  uint32_t track = FindCurrentSongRecord(ctx, game);
  return track == 0 ? 0 : ctx.memory->View<CatalogueTrack>(track)->pack.addr();
}

// Returns 0 for "no view", which covers a player count other than 1, an unknown name and a variant
// or level out of range. The unnamed parameter plays no part; the song is the one given by `name`.
uint32_t SongLeaderboardView(rex::PPCContext& ctx, uint32_t, uint32_t name, int32_t level, int32_t variant,
                             int32_t players, uint32_t pack_flag) {
  const rex::Memory& m = *ctx.memory;
  if (players != 1) return 0;
  uint32_t track = CallEntry<&core::CatalogueFindTrack>(ctx, image::kCatalogueFindTrackEntry, Catalogue(), name);
  if (track == 0) {
    DebugText(ctx, image::kDebugNoTrack, name);
    return 0;
  }
  int32_t view = 0;
  // The range test keeps the index 3 * variant + level within 0 to 5: variant 1 at level 2 gives
  // 5. Anything else leaves the view at 0.
  if ((variant == 0 || variant == 1) && level >= 0 && level <= 2) {
    if (pack_flag == 0) {
      view = m.View<CatalogueTrack>(track)->leaderboardViews[3 * variant + level];
    } else {
      // A track without a pack has no pack view.
      uint32_t pack = m.View<CatalogueTrack>(track)->pack.addr();
      view = pack == 0 ? 0 : int32_t(m.View<CataloguePack>(pack)->leaderboardViews[3 * variant + level]);
    }
  }
  DebugText(ctx, image::kDebugView, uint32_t(view));
  // The debug text got the full number, while callers get the low 16 bits.
  return uint32_t(view) & 0xFFFF;
}

bool InProgressTables(rex::PPCContext& ctx, uint32_t track, ProgressIndex what) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t pack = m.View<CatalogueTrack>(track)->pack.addr();
  const int32_t row = m.View<CatalogueTrack>(track)->id;
  // A check that `what` does not ask for counts as passed. With kPack a track id of 40 gets
  // through, and with kRow a pack id of 9 does, so callers must ask for each index they will use.
  const bool row_in = what == ProgressIndex::kPack || (row >= 0 && row < int32_t(kRows));
  if (pack == 0) {
    // Only the row is asked of a track without a pack, and there is no
    // pack to name.
    if (what != ProgressIndex::kRow) return false;
    if (!row_in && core::FirstNotice(fmt::format("progress tables track {}", row))) {
      REX_CORE_WARN("[songs] a song of no pack has track id {}, outside the progress tables' 0 to {}: it keeps no "
                    "unlock",
                    row, kRows - 1);
    }
    return row_in;
  }
  const int32_t id = m.View<CataloguePack>(pack)->id;
  const bool pack_in = what == ProgressIndex::kRow || (id >= 0 && id < int32_t(core::kProgressPackCount));
  if (pack_in && row_in) return true;
  return OutsideProgressTables(ctx, pack, id, row);
}

// The last argument, 0, asks for the song's own view rather than the view of its pack.
uint32_t CurrentLeaderboardView(rex::PPCContext& ctx, uint32_t game) {
  const core::GameSetup* s = SetupView(*ctx.memory);
  return SongLeaderboardView(ctx, game, CurrentSongName(*ctx.memory, game), s->level, s->singlePlayerVariant,
                             s->playerCount, 0);
}

// Clears the task, builds one or three views into it and starts it, returning the result of the
// start. The refusals return 0; those after the clear leave the task cleared and not started.
uint32_t WriteScores(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t session = GameView(m, game)->liveSession;
  const uint32_t task = GameView(m, game)->statsWriteTask;
  const core::GameSetup* s = SetupView(m);
  const int32_t variant = s->singlePlayerVariant;
  const int32_t level = s->level;
  const int64_t score = s->scores[0];
  // A score of 0 is not sent, and the variant must be 0 or 1 because it indexes the pack flags and
  // pack views below.
  if (session == 0 || task == 0 || score == 0 || (variant != 0 && variant != 1)) return 0;
  const uint32_t view =
      SongLeaderboardView(ctx, game, CurrentSongName(m, game), level, variant, SetupView(m)->playerCount, 0);
  if (view == 0) return 0;
  CallEntry<&script::StatsWriteTaskClear>(ctx, image::kStatsWriteTaskClearEntry, task);
  if (m.View<script::LiveSession>(session)->state != script::kSessionStarted) return 0;
  const uint32_t track = FindCurrentSongRecord(ctx, game);
  // Asking for kPack is enough, as the record is indexed here by pack id and not by track id. It
  // also refuses a track without a pack, so `pack` below is not 0.
  if (track == 0 || !core::IsLevel(level) || !InProgressTables(ctx, track, ProgressIndex::kPack)) return 0;
  const uint32_t pack = m.View<CatalogueTrack>(track)->pack.addr();
  const int32_t n = m.View<CataloguePack>(pack)->id;
  const uint32_t p = CurrentProgressRecord(m);
  ProgressRecord* record = m.View<ProgressRecord>(p);
  // Without both conditions the song and pack views are left out, and the overall view alone is
  // sent.
  const bool upload = record->packFlags[variant][n][level] != 0 && record->newBest != 0;
  const uint32_t user = m.View<script::LiveSession>(session)->userIndex;
  if (user > 3) return 0;
  const uint32_t online = game + offsetof(core::Game, onlineUsers) + core::kOnlineUserRecordSize * user;
  // The refusals up to here come before newBest is cleared, so a new best that could not be sent
  // stays marked.
  if (m.Read<uint32_t>(online + core::kOnlineUserStateOffset) != 2) return 0;
  if (upload) {
    // Cleared before the views are built, so a second write of the same score sends the overall
    // view alone.
    m.View<ProgressRecord>(p)->newBest = 0;
    const int64_t total = core::SumPackScores(ctx, p, n, level, variant);
    const double d = ReadDouble(m, image::kPackStatValue);
    const uint32_t pack_view = uint32_t(int32_t(m.View<CataloguePack>(pack)->leaderboardViews[3 * variant + level]));
    // The pack view has the same seven property ids as the song view below, but only the total is
    // a real figure: the four doubles share one constant and both 32-bit integers are -1.
    BuildView(ctx, task, pack_view,
              {Int64Property(0x20000001, total), DoubleProperty(0x30000006, d), DoubleProperty(0x30000007, d),
               Int32Property(0x10000008, -1), Int32Property(0x10000004, -1), DoubleProperty(0x30000003, d),
               DoubleProperty(0x30000005, d)});
    const uint32_t setup = SetupAddress();
    // Widens a guest float of the setup, because DoubleProperty stores the eight bytes of a
    // double.
    auto f = [&](uint32_t offset) { return double(m.Read<float>(setup + offset)); };
    BuildView(ctx, task, view,
              {Int64Property(0x20000001, SetupView(m)->scores[0]), DoubleProperty(0x30000006, f(kSetupMeanAccuracy)),
               DoubleProperty(0x30000007, f(kSetupHitPercentage)),
               Int32Property(0x10000008, m.Read<int32_t>(setup + kSetupRating)),
               Int32Property(0x10000004, m.Read<int32_t>(setup + kSetupLoopPasses)),
               DoubleProperty(0x30000003, double(m.Read<int32_t>(setup + kSetupTempo))),
               DoubleProperty(0x30000005, f(kSetupRunTime))});
  }
  GameView(m, game)->scoreWord = view;
  DebugText(ctx, image::kDebugOverallView);
  // Sent whether or not the score is a new best: view 249 for variant 0, view 250 for variant 1.
  BuildView(ctx, task, variant == 0 ? 249 : 250, {Int64Property(0x20000001, SetupView(m)->scores[0])});
  return CallEntry<&script::StatsWriteTaskStart>(ctx, image::kStatsWriteTaskStartEntry, task, online, session);
}

// Compares the setup's first score with the best stored for this variant, track id and level, and
// leaves the outcome in newBest for WriteScores. The early returns do not touch newBest.
void UpdateBestScore(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const int32_t variant = SetupView(m)->singlePlayerVariant;
  const int32_t level = SetupView(m)->level;
  if (variant != 0 && variant != 1) return;
  const uint32_t track = FindCurrentSongRecord(ctx, game);
  if (track == 0) return;
  // One nonzero byte of these four is enough to keep the score from counting as a best.
  if (m.Read<uint8_t>(image::Read(image::kOptionsVariantByte)) != 0 ||
      m.Read<uint8_t>(image::Read(image::kBestBlockByteA)) != 0 ||
      m.Read<uint8_t>(image::Read(image::kBestBlockByteB)) != 0 ||
      m.Read<uint8_t>(image::Read(image::kBestBlockByteC)) != 0) {
    DebugText(ctx, image::kDebugBestBlocked);
    return;
  }
  // Both indexes are needed: the pack id for packFlags and the track id for bestScores.
  if (!core::IsLevel(level) || !InProgressTables(ctx, track, ProgressIndex::kPackAndRow)) return;
  const int32_t n = m.View<CataloguePack>(m.View<CatalogueTrack>(track)->pack.addr())->id;
  const int32_t row = m.View<CatalogueTrack>(track)->id;
  const uint32_t p = CurrentProgressRecord(m);
  ProgressRecord* record = m.View<ProgressRecord>(p);
  if (record->packFlags[variant][n][level] == 0) {
    DebugText(ctx, image::kDebugPackLocked);
    return;
  }
  const int64_t best = record->bestScores[variant][row][level];
  core::GameSetup* s = SetupView(m);
  // The test is strict: with 5000 stored, a score of 5000 clears newBest and 5001 sets it.
  if (int64_t(s->scores[0]) > best) {
    // Runs before the assignment below, so the text receives the old previousBest and not the
    // score just beaten.
    DebugTextWide(ctx, image::kDebugNewBest, uint64_t(int64_t(s->previousBest)));
    s = SetupView(m);
    s->previousBest = best;
    m.View<ProgressRecord>(p)->bestScores[variant][row][level] = int64_t(s->scores[0]);
    m.View<ProgressRecord>(p)->newBest = 1;
  } else {
    m.View<ProgressRecord>(p)->newBest = 0;
    DebugText(ctx, image::kDebugNotBest);
  }
}

// A song without a hidden model at this level answers 0 before the unlock bits are read.
uint32_t IsFireworkUnlocked(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t track = FindCurrentSongRecord(ctx, game);
  const int32_t level = SetupView(m)->level;
  if (track == 0 || !core::IsLevel(level) || m.View<CatalogueTrack>(track)->hiddenModels[level].addr() == 0) {
    return 0;
  }
  // A track id past the rows would name another track's bit.
  if (!InProgressTables(ctx, track, ProgressIndex::kRow)) return 0;
  const uint32_t bit = UnlockBit(m, track, level);
  return (m.Read<uint32_t>(UnlockWord(CurrentProgressRecord(m), bit)) >> (bit % 32)) & 1;
}

void UnlockSongFirework(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t track = FindCurrentSongRecord(ctx, game);
  const int32_t level = SetupView(m)->level;
  if (track == 0 || !core::IsLevel(level)) return;
  const uint32_t model = m.View<CatalogueTrack>(track)->hiddenModels[level].addr();
  // The row alone is asked, so a song without a pack, or with a pack id outside the tables, can
  // still be unlocked.
  if (model == 0 || !InProgressTables(ctx, track, ProgressIndex::kRow)) return;
  const uint32_t bit = UnlockBit(m, track, level);
  const uint32_t word = UnlockWord(CurrentProgressRecord(m), bit);
  // The OR keeps the word's other 31 bits, and unlocking twice changes nothing. Bit 75 sets mask
  // 0x800 in word 2.
  m.Write<uint32_t>(word, m.Read<uint32_t>(word) | (1u << (bit % 32)));
  DebugText(ctx, image::kDebugSongLoaded, console::StringText(m, model + offsetof(core::CatalogueModel, fileName)));
}

// Returns the address of a model's shapes, or 0 for no pick. With unlock_flag the song's own model
// comes first; after that the code decides whether to pick at all, and then where from: a fixed
// index, the scanned catalogue models or the player's unlocked set.
uint32_t PickUnlockedFirework(rex::PPCContext& ctx, uint32_t game, int32_t player, uint32_t unlock_flag) {
  const rex::Memory& m = *ctx.memory;
  const core::GameSetup* s = SetupView(m);
  const int32_t level = s->level;
  if (unlock_flag != 0) {
    // A song with no model at this level falls through to the random pick.
    uint32_t model = core::CatalogueFindModel(ctx, Catalogue(), CurrentSongName(m, game), level);
    if (model != 0) return model + offsetof(core::CatalogueModel, shapes);
  }
  // For one player the profile's current player chooses the progress record, and the `player`
  // argument is used just for the slot below.
  const int32_t u = SetupView(m)->playerCount == 1 ? int32_t(m.Read<uint32_t>(image::Read(image::kProfileJobs) +
                                                                            offsetof(core::ProfileJobs, currentPlayer)))
                                                   : player;
  const uint32_t record = core::ProgressRecordAddress(u == 1 ? 1 : 0);
  const bool any = AnyUnlock(m, record);
  bool pick = SetupView(m)->mode == core::kModeVisualizer && any;
  if (any) {
    uint32_t count = core::CountProgressUnlocks(ctx, record);
    // Held between 2 and 30, so the division is never by zero. With positive rates, more unlocks
    // make `d` smaller and a pick more likely.
    const uint32_t mm = count < 2 ? 2 : count > 30 ? 30 : count;
    const int32_t d = rex::SaturateToInt32(
        double(float(image::Read(m, image::kPickRate)) * (image::Read(m, image::kPickRateFactor) / float(mm))));
    // A chance of one in `d`; the zero test guards the remainder. The draw is made even when the
    // visualizer mode has already decided, so it moves the random sequence on either way.
    if (d != 0 && console::CrtRand(ctx) % d == 0) pick = true;
  }
  const uint32_t slot = SetupAddress() + offsetof(core::GameSetup, slots) + 32 * uint32_t(player & 1);
  const bool slot_option = m.Read<uint8_t>(slot + offsetof(core::PlayerSlot, option)) != 0;
  // The slot option forces a pick even for a player with no unlocks.
  if (slot_option) pick = true;
  if (!pick) return 0;
  uint32_t model = 0;
  if (m.Read<uint8_t>(image::Read(image::kFixedModelByte)) != 0) {
    model = core::CatalogueModelAt(ctx, Catalogue(), int32_t(image::Read(m, image::kFixedModelIndex)));
  } else if (slot_option) {
    // With no free-pick model there is nothing to pick from.
    const uint32_t c = core::CatalogueModelScan(ctx, Catalogue());
    if (c == 0) return 0;
    model = core::CatalogueModelAtC(ctx, Catalogue(), int32_t(uint32_t(console::CrtRand(ctx)) % c));
  } else {
    // The pick reads the record this call gives, so its unlocks are counted anew and a count of 0
    // ends the pick.
    const uint32_t from = PlayerPlayRecord(ctx, 0, u);
    const uint32_t c = core::CountProgressUnlocks(ctx, from);
    if (c == 0) return 0;
    // Picks the k-th set bit, counted from 0, and walks up to it. With bits 3, 40 and 75 set and k
    // = 1, the loop passes 3 and stops at 40.
    uint32_t k = uint32_t(console::CrtRand(ctx)) % c;
    uint32_t bit = 0;
    for (; bit < core::kProgressEntryCount; ++bit) {
      if (((m.Read<uint32_t>(UnlockWord(from, bit)) >> (bit % 32)) & 1) == 0) continue;
      if (k == 0) break;
      --k;
    }
    // Undoes UnlockBit: bit 40 is track id 40 % 35 = 5 at level 40 / 35 = 1.
    model = core::CatalogueModelAtB(ctx, Catalogue(), int32_t(bit % kRows), int32_t(bit / kRows));
  }
  // A model whose first shapes word is 0 counts as no model.
  if (model == 0 || m.Read<uint32_t>(model + offsetof(core::CatalogueModel, shapes)) == 0) return 0;
  return model + offsetof(core::CatalogueModel, shapes);
}

}  // namespace zt::guest::gameplay
