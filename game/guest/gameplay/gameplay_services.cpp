#include "game/guest/gameplay/gameplay_services.h"

#include <bit>

#include "console/crt/platform_string.h"
#include "console/crt/runtime_library.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/achievements.h"
#include "game/guest/gameplay/play_frame.h"
#include "game/guest/gameplay/play_state_command.h"
#include "game/guest/gameplay/play_geometry.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/rocket_update.h"
#include "game/guest/gameplay/scheduled_rocket.h"
#include "game/guest/gameplay/scores.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::gameplay {

using core::GameSetup;

void UpdateControllers(rex::PPCContext&, uint32_t) {}

void PlayUpdate(rex::PPCContext& ctx, uint32_t game) {
  CallEntry<&UpdateSongTiming>(ctx, image::kUpdateSongTiming, game);
}

// The game object's construction fills the play fader block.
void InitRumbleTuning(rex::PPCContext& ctx, uint32_t timers) { InitPlayFaderBlock(ctx, timers); }
void InitControllerRecords(rex::PPCContext&, uint32_t) {}

// The arrow list is emptied of its arrows (none are made yet).
void ClearPlayList(rex::PPCContext& ctx, uint32_t list) {
  const rex::Memory& m = *ctx.memory;
  uint32_t sentinel = m.View<PlayList>(list)->sentinel;
  if (sentinel != 0) {
    m.View<PlayListNode>(sentinel)->next = sentinel;
    m.View<PlayListNode>(sentinel)->previous = sentinel;
  }
  m.View<PlayList>(list)->count = 0;
}
void UpdatePlayerSpeed(rex::PPCContext&, uint32_t) {}
void JudgeHit(rex::PPCContext&, uint32_t, uint32_t) {}

void ResetPlayerSlots(rex::PPCContext& ctx, uint32_t setup) {
  const rex::Memory& m = *ctx.memory;
  const float cleared = image::Read(m, image::kClearedFieldFloat);
  GameSetup* s = m.View<GameSetup>(setup);
  s->scores[0] = 0;
  s->scores[1] = 0;
  s->hitTotal = 0;
  for (auto& c : s->hitCounts) c = 0;
  for (auto& c : s->playCounters) c = 0;
  s->lowHitCount = 0;
  s->hitValueSums[0] = cleared;
  s->hitValueSums[1] = cleared;
  s->judgeValue = cleared;
  s->pendingAchievements = 0;
  s->hitSeen = 0;
  s->songEndSeen = 0;
  s->pauseState = 0;
  s->previousPauseState = 0;
  s->faderValue = image::Read(m, image::kFaderConstant);
  s->playerMask = uint32_t(8 * int32_t(s->playerCount) - 1);
  for (uint32_t i = 0; i < 2; ++i) {
    CallEntry<&core::ResetPlayerSlot>(ctx, image::kResetPlayerSlotEntry,
                                      setup + offsetof(GameSetup, slots) + i * sizeof(core::PlayerSlot));
  }
  s = m.View<GameSetup>(setup);
  s->playFlagWord = 1;
  if (s->musicEffectOn != 0) {
    s->modeFlag = 1;
    s->musicRateParameters[8] = std::bit_cast<uint32_t>(cleared);
    s->musicRate = std::bit_cast<float>(uint32_t(s->musicRateParameters[0]));
  } else {
    s->musicRate = cleared;
    s->modeFlag = 0;
  }
  s->rateValue = image::Read(m, image::kUnitFloat);
}

void ReleaseBuffers(rex::PPCContext& ctx, uint32_t first, uint32_t second) {
  struct Array {
    rex::be<uint32_t> words[3];
  };
  Array* a = ctx.memory->View<Array>(first);
  Array* b = ctx.memory->View<Array>(second);
  Array t = *a;
  *a = *b;
  *b = t;
}

void ResetSongPaths(rex::PPCContext& ctx, uint32_t game) {
  for (int i = 3; i >= 0; --i) {
    uint32_t path = game + offsetof(core::Game, songPaths) + uint32_t(i) * sizeof(scene::SongPath);
    uint32_t points = ctx.memory->View<scene::SongPath>(path)->points;
    if (points != 0) console::OperatorDeleteArray(ctx, points);
    ctx.memory->View<scene::SongPath>(path)->points = 0;
  }
  for (int i = 3; i >= 0; --i) {
    console::StringDestroy(ctx, game + offsetof(core::Game, songFileNames) +
                                    uint32_t(i) * sizeof(console::PlatformString));
  }
}

void RegisterGameplayServices(rex::FunctionTable& table) {
  RegisterEntry<&UpdateSongTiming>(table, image::kUpdateSongTiming);
  RegisterEntry<&UpdateControllers>(table, image::kUpdateControllersEntry);
  RegisterEntry<&PlayUpdate>(table, image::kPlayUpdateEntry);
  RegisterEntry<&SetPlayPresence>(table, image::kSetPlayPresenceEntry);
  RegisterEntry<&EnterPlay>(table, image::kEnterPlayEntry);
  RegisterEntry<&PrepareSongMusic>(table, image::kPrepareSongMusicEntry);
  RegisterEntry<&ResetFader>(table, image::kResetFaderEntry);
  RegisterEntry<&UpdateTimers>(table, image::kUpdateTimersEntry);
  RegisterEntry<&InitPlaySounds>(table, image::kInitPlaySoundsEntry);
  RegisterEntry<&ResetPlaySession>(table, image::kResetPlaySessionEntry);
  RegisterEntry<&ResetPlayerSlots>(table, image::kResetPlayerSlotsEntry);
  RegisterEntry<&ReleaseBuffers>(table, image::kReleaseBuffersEntry);
  RegisterEntry<&InitRumbleTuning>(table, image::kInitRumbleTuningEntry);
  RegisterEntry<&InitControllerRecords>(table, image::kInitControllerRecordsEntry);
  RegisterEntry<&ResetSongPaths>(table, image::kResetSongPathsEntry);
  RegisterEntry<&ClearPlayList>(table, image::kClearPlayListEntry);
  RegisterEntry<&UpdatePlayerSpeed>(table, image::kUpdatePlayerSpeedEntry);
  RegisterEntry<&JudgeHit>(table, image::kJudgeHit);
  RegisterEntry<&UpdatePlayFrame>(table, image::kUpdatePlayFrame);
  RegisterEntry<&IsFireworkUnlocked>(table, image::kIsFireworkUnlocked);
  RegisterEntry<&NoteWorldPoint>(table, image::kNoteWorldPointEntry);
  RegisterScheduledRocketFunctions(table);
  RegisterRocketUpdateFunctions(table);
  RegisterEntry<&ApplyPlayStateCommand>(table, image::kApplyPlayStateCommandEntry);
  RegisterEntry<&AwardAchievements>(table, image::kAwardAchievementsEntry);
}

void PrepareGameplayMemory(const rex::Memory& memory) { LayGameplayClassTables(memory); }

}  // namespace zt::guest::gameplay
