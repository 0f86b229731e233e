/*
 * Fetches a user's leaderboard scores for one pack and level and stores them in the current
 * progress record. ReadScoresStart collects one leaderboard view per track, adds the user and the
 * views to the embedded stats read and starts it; ReadScoresUpdate polls that read, copies the
 * rows into bestScores and marks the pack as read. The busy word joins the two: it is set only
 * once a read has started, and cleared when the read ends, failed or not.
 */
#include "game/guest/script/score_read.h"

#include "console/crt/platform_string.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/image_data.h"
#include "game/guest/script/online_tasks.h"
#include "game/guest/script/online_user_record.h"
#include "game/guest/script/stats_rows.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::script {
namespace {

// Pack indices 0 to 4 pass. The parameter is unsigned, so a negative number converted to it
// becomes huge and is refused too.
constexpr uint32_t kPackLimit = 5;

ScoreReadTask* T(rex::PPCContext& ctx, uint32_t task) { return ctx.memory->View<ScoreReadTask>(task); }
// The stats read is embedded in the task, so this is an address inside the same allocation and is
// never freed by itself.
uint32_t Read(uint32_t task) { return task + uint32_t(offsetof(ScoreReadTask, read)); }

// The variant index: 1 for single-player variant 1, else 0 (variants 0, 2
// and 3 share the first half).
uint32_t VariantIndex(rex::PPCContext& ctx) {
  return ctx.memory->View<core::GameSetup>(image::Read(image::kGameSetup))->singlePlayerVariant == 1 ? 1 : 0;
}

// The progress record of the game's current user.
core::ProgressRecord* CurrentRecord(rex::PPCContext& ctx) {
  return ctx.memory->View<core::ProgressRecord>(gameplay::CurrentProgressRecord(*ctx.memory));
}

uint32_t Catalogue() { return image::Read(image::kSongCatalogue); }

// The XUID of the first captured user signed in to the online service.
bool OnlineXuid(rex::PPCContext& ctx, uint64_t* xuid) {
  // The lowest-numbered record wins when several users are online; with none online, *xuid is left
  // untouched.
  const uint32_t users = image::Read(image::kGame) + uint32_t(offsetof(core::Game, onlineUsers));
  for (uint32_t i = 0; i < 4; ++i) {
    const OnlineUserRecord* r = ctx.memory->View<OnlineUserRecord>(users + i * uint32_t(sizeof(OnlineUserRecord)));
    if (r->state == kSignedInOnline) {
      *xuid = r->xuid;
      return true;
    }
  }
  return false;
}

}  // namespace

void ScoreReadTaskConstruct(rex::PPCContext& ctx, uint32_t task) {
  SetClassTable(ctx, task, image::kScoreReadTaskClassTable, image::kScoreReadTaskDeletingDtorEntry);
  StatsReadTaskConstruct(ctx, Read(task));
  T(ctx, task)->viewCount = 0;
  StatsReadTaskInit(ctx, Read(task));
  ScoreReadTask* t = T(ctx, task);
  t->packIndex = 0;
  t->level = 0;
  t->viewCount = 0;
  t->busy = 0;
}

uint32_t ScoreReadTaskDeletingDtor(rex::PPCContext& ctx, uint32_t task, uint32_t flags) {
  T(ctx, task)->classTable = image::Read(image::kScoreReadTaskClassTable);
  // The read lives inside the task's memory, so it is aborted and reset before that memory can be
  // freed.
  StatsReadTaskAbort(ctx, Read(task));
  StatsReadTaskReset(ctx, Read(task));
  if (flags & 1) GuestDelete(ctx, task);
  return task;
}

void ReadScoresStart(rex::PPCContext& ctx, uint32_t task, uint32_t pack_index, uint32_t level) {
  // A running read keeps its pack, level and views, which ReadScoresUpdate still needs; the new
  // request is dropped, not queued.
  if (T(ctx, task)->busy != 0) return;
  // A level outside 0..2 would index the flags, view words and scores out of range.
  if (pack_index >= kPackLimit || level >= core::kProgressLevelCount) return;
  T(ctx, task)->packIndex = pack_index;
  T(ctx, task)->level = level;
  T(ctx, task)->viewCount = 0;
  // An earlier call may have returned after adding a user or some views without starting, so the
  // read is aborted before new ones are added.
  StatsReadTaskAbort(ctx, Read(task));
  const uint32_t variant = VariantIndex(ctx);
  // ReadScoresUpdate sets this flag after a complete copy, so a pack already read for this variant
  // and level is not requested again.
  if (CurrentRecord(ctx)->packFlags[variant][pack_index][level] != 0) return;
  core::DebugPrint(ctx, image::kDebugReadScores, pack_index, level);
  const uint32_t pack = core::CataloguePackAt(ctx, Catalogue(), int32_t(pack_index));
  if (pack == 0) return;
  const int32_t tracks = ctx.memory->View<core::CataloguePack>(pack)->trackCount;
  for (int32_t i = 0; i < tracks; ++i) {
    const uint32_t track = core::PackTrackAt(ctx, pack, i);
    if (track == 0) continue;
    // Three levels per variant lie side by side: variant 0, level 2 is entry 2, and variant 1,
    // level 2 is entry 5.
    const int32_t view = ctx.memory->View<core::CatalogueTrack>(track)->leaderboardViews[3 * variant + level];
    ScoreReadTask* t = T(ctx, task);
    // Views past kScoreReadViews are left out of the request, though their tracks still reach the
    // debug print below.
    if (t->viewCount < kScoreReadViews) {
      t->viewIds[t->viewCount] = uint32_t(view);
      t->viewCount = t->viewCount + 1;
    }
    core::DebugPrint(ctx, image::kDebugReadScoresTrack,
                     console::StringText(*ctx.memory, track + uint32_t(offsetof(core::CatalogueTrack, fileName))),
                     uint32_t(view));
  }
  if (T(ctx, task)->viewCount == 0) return;
  uint64_t xuid = 0;
  if (!OnlineXuid(ctx, &xuid)) return;
  // The read takes a guest address, so the XUID is put on the guest stack in big-endian form.
  rex::StackRecord<rex::be<uint64_t>> xuids(ctx);
  *xuids.get() = xuid;
  if (StatsReadTaskSetXuids(ctx, Read(task), xuids.address(), 1) == 0) return;
  rex::StackRecord<LeaderboardColumnList> no_columns(ctx);
  const uint32_t views = T(ctx, task)->viewCount;
  for (uint32_t i = 0; i < views; ++i) {
    // The last argument is 1 for the first view only; three views pass 1, 0, 0.
    if (StatsReadTaskAddSpec(ctx, Read(task), T(ctx, task)->viewIds[i], no_columns.address(), i == 0 ? 1u : 0u) ==
        0) {
      // Busy is still 0 here, so the update ignores the task and a later start can try again.
      return;
    }
  }
  if (StatsReadTaskStart(ctx, Read(task), 0) != 0) {
    // From here on ReadScoresUpdate polls the read, and further starts are refused until it clears
    // the word.
    T(ctx, task)->busy = 1;
  } else {
    StatsReadTaskAbort(ctx, Read(task));
  }
}

void ReadScoresUpdate(rex::PPCContext& ctx, uint32_t task) {
  if (T(ctx, task)->busy == 0) return;
  rex::StackRecord<uint8_t> failed(ctx);
  // Zero means the read is still running, so the task stays busy and is polled again on the next
  // call.
  if (StatsReadTaskPoll(ctx, Read(task), failed.address()) == 0) return;
  const uint32_t pack_index = T(ctx, task)->packIndex;
  const uint32_t level = T(ctx, task)->level;
  // A failed read gets pack 0, which skips the copy and the flag but still reaches the clean-up at
  // the end.
  const uint32_t pack = *failed.get() != 0 ? 0u : core::CataloguePackAt(ctx, Catalogue(), int32_t(pack_index));
  if (pack != 0 && level < core::kProgressLevelCount) {
    const uint32_t variant = VariantIndex(ctx);
    bool all_copied = true;
    rex::StackRecord<StatsRow> row(ctx);
    const uint32_t views = T(ctx, task)->viewCount;
    for (uint32_t i = 0; i < views; ++i) {
      const uint32_t track = core::PackTrackAt(ctx, pack, int32_t(i));
      if (track == 0) continue;
      // The row is constructed afresh for every view, so nothing from the previous track remains
      // in it.
      StatsRowConstruct(ctx, row.address());
      if (StatsReadTaskCopyRows(ctx, Read(task), T(ctx, task)->viewIds[i], row.address(), 1) == 1) {
        const int32_t score_row = ctx.memory->View<core::CatalogueTrack>(track)->id;
        // A track whose score row lies outside the table is skipped.
        if (score_row >= 0 && uint32_t(score_row) < core::kProgressTrackCount) {
          // The rating replaces the stored score outright; the two are not compared.
          CurrentRecord(ctx)->bestScores[variant][score_row][level] = int64_t(row->rating);
        }
      } else {
        // One view without its row leaves the pack flag unset, so a later start reads the pack
        // again; scores already copied stay.
        all_copied = false;
      }
    }
    if (all_copied && pack_index < core::kProgressPackCount) {
      CurrentRecord(ctx)->packFlags[variant][pack_index][level] = 1;
      core::DebugPrint(ctx, image::kDebugReadScoresDone, pack_index, level);
    }
  }
  // Reached on success and failure alike, which lets the next ReadScoresStart through.
  T(ctx, task)->busy = 0;
  StatsReadTaskAbort(ctx, Read(task));
}

void RegisterScoreRead(rex::FunctionTable& table) {
  // The destructor's entry is the one the constructor lays in the class table; the start's entry
  // is the one the script binding calls.
  RegisterEntry<&ScoreReadTaskDeletingDtor>(table, image::kScoreReadTaskDeletingDtorEntry);
  RegisterEntry<&ReadScoresStart>(table, image::kReadScoresStartEntry);
}

}  // namespace zt::guest::script
