/*
 * Binds the gameplay functions to their guest entry addresses, so that guest code and CallEntry
 * can reach them. It also holds a few small bodies that belong to no larger part: the exchange of
 * two array records, the forwarding of the fader set-up and the exit-time clean-up of the game
 * object. Registration touches the function table, while laying the class tables writes to guest
 * memory, so the two are separate calls.
 */
#include "game/guest/gameplay/gameplay_services.h"

#include <bit>

#include "console/crt/platform_string.h"
#include "console/crt/runtime_library.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/achievements.h"
#include "game/guest/gameplay/controllers.h"
#include "game/guest/gameplay/game_sounds.h"
#include "game/guest/gameplay/hit_judging.h"
#include "game/guest/gameplay/hud_arrows.h"
#include "game/guest/gameplay/note_arrows.h"
#include "game/guest/gameplay/play_frame.h"
#include "game/guest/gameplay/play_state_command.h"
#include "game/guest/gameplay/player_slots.h"
#include "game/guest/gameplay/play_geometry.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/rocket_update.h"
#include "game/guest/gameplay/scheduled_rocket.h"
#include "game/guest/gameplay/scores.h"
#include "game/guest/gameplay/song_timing.h"
#include "game/guest/gameplay/play_fader.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::gameplay {

using core::GameSetup;

// The game object's construction fills the play fader block.
void InitRumbleTuning(rex::PPCContext& ctx, uint32_t timers) { InitPlayFaderBlock(ctx, timers); }

// Nothing is freed here, whatever the name suggests: the records trade places and the memory they
// point to stays put. With {p, 8, 3} in the first and {0, 0, 0} in the second, the second ends up
// owning p. Passing the same address twice changes nothing.
void ReleaseBuffers(rex::PPCContext& ctx, uint32_t first, uint32_t second) {
  struct Array {
    rex::be<uint32_t> words[3];
  };
  Array* a = ctx.memory->View<Array>(first);
  Array* b = ctx.memory->View<Array>(second);
  // This has to be a copy and not a pointer, because the next assignment overwrites the first
  // record in guest memory. The words keep their guest byte order throughout, so no conversion is
  // needed.
  Array t = *a;
  *a = *b;
  *b = t;
}

namespace {
// Empties the four song file names from `strings` on, the last first.
void DestroySongStrings(rex::PPCContext& ctx, uint32_t strings) {
  // The index is signed because the loop ends when it falls below zero; an unsigned one would wrap
  // round and never stop.
  for (int i = 3; i >= 0; --i) console::StringDestroy(ctx, strings + uint32_t(i) * sizeof(console::PlatformString));
}
}  // namespace

// Teardown runs from the highest index down, first over the four paths and then over the four
// names. The game object itself is not freed, just what these members own.
void ResetSongPaths(rex::PPCContext& ctx, uint32_t game) {
  for (int i = 3; i >= 0; --i) {
    uint32_t path = game + offsetof(core::Game, songPaths) + uint32_t(i) * sizeof(scene::SongPath);
    uint32_t points = ctx.memory->View<scene::SongPath>(path)->points;
    // A path without points holds zero and is skipped, so a game object that never loaded a path
    // can be torn down as well.
    if (points != 0) console::OperatorDeleteArray(ctx, points);
    // Clearing the pointer after the delete keeps a second run from freeing the same array again.
    ctx.memory->View<scene::SongPath>(path)->points = 0;
  }
  DestroySongStrings(ctx, game + offsetof(core::Game, songFileNames));
}

// Other gameplay code calls through these same address constants: EnterPlay, for one, reaches
// ResetFader by kResetFaderEntry. A function and its constant must therefore stay paired, and the
// signature must match what callers pass, since the binding is made from the function's own type.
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
  // This entry leads to the play fader block: the function bound here just forwards to
  // InitPlayFaderBlock.
  RegisterEntry<&InitRumbleTuning>(table, image::kInitRumbleTuningEntry);
  RegisterEntry<&InitControllerRecords>(table, image::kInitControllerRecordsEntry);
  RegisterEntry<&ResetSongPaths>(table, image::kResetSongPathsEntry);
  RegisterEntry<&ClearPlayList>(table, image::kClearPlayListEntry);
  RegisterEntry<&UpdatePlayerSpeed>(table, image::kUpdatePlayerSpeedEntry);
  RegisterEntry<&JudgeHit>(table, image::kJudgeHit);
  RegisterEntry<&UpdatePlayFrame>(table, image::kUpdatePlayFrame);
  RegisterEntry<&IsFireworkUnlocked>(table, image::kIsFireworkUnlocked);
  RegisterEntry<&NoteWorldPoint>(table, image::kNoteWorldPointEntry);
  // The rockets, note arrows, hit judging and HUD arrows bind their own functions, so an entry of
  // theirs that is not in this list is to be sought in those registration functions.
  RegisterScheduledRocketFunctions(table);
  RegisterRocketUpdateFunctions(table);
  RegisterNoteArrowFunctions(table);
  RegisterHitJudgingFunctions(table);
  // From here on come entries that the game reaches outside the frame step, such as state
  // commands, script sounds and score writing.
  RegisterEntry<&ApplyPlayStateCommand>(table, image::kApplyPlayStateCommandEntry);
  RegisterEntry<&AwardAchievements>(table, image::kAwardAchievementsEntry);
  RegisterEntry<&EndPlayerOption>(table, image::kEndPlayerOptionEntry);
  RegisterEntry<&WasControlPressed>(table, image::kWasControlPressedEntry);
  RegisterEntry<&PlayGameSound>(table, image::kPlayGameSoundEntry);
  RegisterEntry<&PauseMusicAndSetState>(table, image::kPauseMusicAndSetStateEntry);
  RegisterEntry<&ResumeMusicForScript>(table, image::kResumeMusicForScriptEntry);
  RegisterEntry<&PlayProfileSound>(table, image::kPlayProfileSoundEntry);
  RegisterEntry<&PlayScriptSound>(table, image::kPlayScriptSoundEntry);
  RegisterEntry<&ClearPlayFader>(table, image::kClearPlayFaderEntry);
  RegisterEntry<&UpdateBestScore>(table, image::kUpdateBestScoreEntry);
  RegisterEntry<&CurrentSongRecordWord>(table, image::kCurrentSongRecordWordEntry);
  RegisterEntry<&CurrentLeaderboardView>(table, image::kCurrentLeaderboardViewEntry);
  RegisterEntry<&SongLeaderboardView>(table, image::kSongLeaderboardViewEntry);
  RegisterEntry<&WriteScores>(table, image::kWriteScoresEntry);
  RegisterHudArrowFunctions(table);
}

// This must run before gameplay objects are used through their class tables. It takes plain memory
// and no context, so no guest code needs to be running yet.
void PrepareGameplayMemory(const rex::Memory& memory) { LayGameplayClassTables(memory); }

}  // namespace zt::guest::gameplay
