// The game module: sounds and play records. The menu sounds, the song
// music's pause and resume and the layered loops go to the sound and play
// code through their entries; the play-record settings (two words and two
// volumes at the head of each player's progress record) are read and
// written as one script table, volumes scaled both ways.
#include <cstddef>

#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/core/progress.h"
#include "game/guest/gameplay/game_sounds.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/song_timing.h"
#include "game/guest/image_data.h"
#include "game/guest/image_data_bindings.h"
#include "game/guest/script/binding_args.h"
#include "game/guest/script/game_bindings.h"
#include "game/guest/script/lua_state.h"
#include "game/guest/script/table_glue.h"
#include "game/guest/sound/layered_loops.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::script {
namespace {

using core::ProgressRecord;
using core::ProgressSavedBlock;

// Taken from the array's own type, so the range check in ScriptPlayMenuSound follows if the table
// changes size.
constexpr uint32_t kSoundTableEntries = sizeof(core::Game::soundBanks) / sizeof(core::Game::soundBanks[0]);

uint32_t Game() { return image::Read(image::kGame); }
// 0 when the game has no layered loops; the callers test for that before passing it on.
uint32_t Loops(rex::PPCContext& ctx) { return ctx.memory->View<core::Game>(Game())->layeredLoops; }
uint32_t State(rex::PPCContext& ctx, lua_State* L) { return GuestAddressOf(*ctx.memory, L); }
ImageText KeyOf(rex::PPCContext& ctx, const image::String& s) { return ReadImageText(*ctx.memory, s); }
float Scale(rex::PPCContext& ctx, const image::Float& f) { return image::Read(*ctx.memory, f); }

// Does no range check of its own: the player must already have passed IsRecordPlayer, or the
// address would lie outside the records.
ProgressSavedBlock* SettingsOf(rex::PPCContext& ctx, int32_t player) {
  return &ctx.memory->View<ProgressRecord>(core::ProgressRecordAddress(uint32_t(player)))->saved;
}

// The player of argument `i` (a number), or -1 when there is no such record.
int32_t RecordPlayerArg(lua_State* L, int i) {
  // A missing or non-numeric argument and a number without a record both give -1, so callers need
  // one test for a negative value.
  if (!IsNumber(L, i)) return -1;
  const int32_t player = Saturating(L, i);
  return IsRecordPlayer(player) ? player : -1;
}

}  // namespace

// True pauses the song's music and false resumes it. Anything but a boolean does nothing, so a
// forgotten argument does not resume the music by accident.
int ScriptMusicCue(rex::PPCContext& ctx, lua_State* L) {
  if (!IsBoolean(L, 1)) return 0;
  if (lua_toboolean(L, 1)) {
    CallEntry<&gameplay::PauseMusicAndSetState>(ctx, image::kPauseMusicAndSetStateEntry, Game(), 1u);
  } else {
    CallEntry<&gameplay::ResumeMusicForScript>(ctx, image::kResumeMusicForScriptEntry, Game(), 0u);
  }
  return 0;
}

// The sound is an entry of the game's sound table: a script's number past
// it would play whatever lies beyond.
int ScriptPlayMenuSound(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1)) return 0;
  const int32_t sound = Saturating(L, 1);
  // Both ends are tested while the number is still signed; the cast to unsigned below would turn
  // -1 into a huge index.
  if (sound < 0 || sound >= int32_t(kSoundTableEntries)) return 0;
  CallEntry<&gameplay::PlayGameSound>(ctx, image::kPlayGameSoundEntry, Game(), uint32_t(sound),
                                      gameplay::ProfileVolume(*ctx.memory), 0u, 0u, 0u);
  return 0;
}

int ScriptPlayProfileSound(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L)) return 0;
  CallEntry<&gameplay::PlayProfileSound>(ctx, image::kPlayProfileSoundEntry, Game());
  return 0;
}

int ScriptPlaySound(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L)) return 0;
  const core::GameSetup* s = ctx.memory->View<core::GameSetup>(image::Read(image::kGameSetup));
  // Plays only when no two-player variant is chosen (-1) and the single-player variant is 0 or 1.
  // With a single-player variant of 2, or a two-player variant of 0, the call stays silent.
  if (s->twoPlayerVariant != -1 || (s->singlePlayerVariant != 0 && s->singlePlayerVariant != 1)) return 0;
  CallEntry<&gameplay::PlayScriptSound>(ctx, image::kPlayScriptSoundEntry, Game());
  return 0;
}

// The number goes on as the loops' mode. It also names the user whose
// music volume the loops take, and only users 0 and 1 have a record.
int ScriptLayeredLoopsStart(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1)) return 0;
  const uint16_t mode = Wrapping16(L, 1);
  // Mode 2 is refused here even when loops exist, because it would name a user without a record.
  if (!IsRecordPlayer(mode) || Loops(ctx) == 0) return 0;
  CallEntry<&sound::LayeredLoopsStart>(ctx, image::kLayeredLoopsStartEntry, Loops(ctx), uint32_t(mode));
  return 0;
}

int ScriptLayeredLoopsStop(rex::PPCContext& ctx, lua_State* L) {
  if (!NoArgument(L) || Loops(ctx) == 0) return 0;
  CallEntry<&sound::LayeredLoopsStop>(ctx, image::kLayeredLoopsStopEntry, Loops(ctx));
  return 0;
}

int ScriptLayeredLoopsSelect(rex::PPCContext& ctx, lua_State* L) {
  if (!IsNumber(L, 1) || Loops(ctx) == 0) return 0;
  // Unlike the start, the selection is not limited to 0 and 1, as the number is not checked
  // against the players with records.
  CallEntry<&sound::LayeredLoopsSelect>(ctx, image::kLayeredLoopsSelectEntry, Loops(ctx), uint32_t(Wrapping16(L, 1)));
  return 0;
}

// Builds the table that ScriptSetPlayRecordTable accepts, under the same four keys, so a script
// can read it, change a field and write it back. The volumes are multiplied by the read scale on
// the way out and by the write scale on the way in.
int ScriptGetPlayRecordTable(rex::PPCContext& ctx, lua_State* L) {
  const int32_t player = RecordPlayerArg(L, 1);
  if (player < 0) return 0;
  core::DebugPrint(ctx, image::kDbgGetPlayRecord, uint32_t(player));
  const ProgressSavedBlock* saved = SettingsOf(ctx, player);
  const float scale = Scale(ctx, image::kRecordReadScale);
  // The field called version carries the script's first setting, an ordinary number that scripts
  // may change.
  const int32_t first = int32_t(saved->version);
  const float effects = saved->volumes[0] * scale;
  const float music = saved->volumes[1] * scale;
  const int32_t second = int32_t(saved->optionWord);
  lua_createtable(L, 0, 0);
  const uint32_t state = State(ctx, L);
  SetTableNumberField(ctx, state, KeyOf(ctx, image::kRecordFirstSettingKey).text, first);
  SetTableFloatField(ctx, state, KeyOf(ctx, image::kRecordEffectsVolumeKey).text, effects);
  SetTableFloatField(ctx, state, KeyOf(ctx, image::kRecordMusicVolumeKey).text, music);
  SetTableNumberField(ctx, state, KeyOf(ctx, image::kRecordSecondSettingKey).text, second);
  return 1;
}

// The default volume goes in unscaled, so it is in the record's own units; a script reading it
// back sees it times the read scale.
int ScriptResetPlayRecordSettings(rex::PPCContext& ctx, lua_State* L) {
  const int32_t player = RecordPlayerArg(L, 1);
  if (player < 0) return 0;
  ProgressSavedBlock* saved = SettingsOf(ctx, player);
  const float volume = image::Read(*ctx.memory, image::kRecordDefaultVolume);
  saved->version = 1;
  saved->volumes[0] = volume;
  saved->volumes[1] = volume;
  saved->optionWord = 0;
  return 0;
}

int ScriptClearPlayRecord(rex::PPCContext& ctx, lua_State* L) {
  const int32_t player = RecordPlayerArg(L, 1);
  if (player < 0) return 0;
  // Passes on the address of the whole record, not just the settings at its head.
  CallEntry<&core::ResetProgressRecord>(ctx, image::kResetProgressRecordEntry,
                                        core::ProgressRecordAddress(uint32_t(player)));
  return 0;
}

int ScriptSetPlayRecordTable(rex::PPCContext& ctx, lua_State* L) {
  if (!IsTable(L, 1)) return 0;
  // The player is optional: without a numeric second argument the settings go to player 0. It has
  // to be read before the stack is cut to the table, which discards it.
  const int32_t player = IsNumber(L, 2) ? Saturating(L, 2) : 0;
  if (!IsRecordPlayer(player)) return 0;
  core::DebugPrint(ctx, image::kDbgSetPlayRecord, uint32_t(player));
  lua_settop(L, 1);  // the table alone, for the glue
  rex::Memory& m = *ctx.memory;
  const uint32_t state = State(ctx, L);
  // One block for the four answers: the first setting at +0, effects volume at +4, music volume at
  // +8 and the second setting at +12. The offsets below must match.
  const uint32_t out = PushGuestBlock(ctx, 16);
  GetTableNumberField(ctx, state, KeyOf(ctx, image::kRecordFirstSettingKey).text, out);
  GetTableFloatField(ctx, state, KeyOf(ctx, image::kRecordEffectsVolumeKey).text, out + 4);
  GetTableFloatField(ctx, state, KeyOf(ctx, image::kRecordMusicVolumeKey).text, out + 8);
  GetTableNumberField(ctx, state, KeyOf(ctx, image::kRecordSecondSettingKey).text, out + 12);
  const float scale = Scale(ctx, image::kRecordWriteScale);
  // All four fields are read before the record is touched, so the writes follow one another with
  // no script table access in between.
  ProgressSavedBlock* saved = SettingsOf(ctx, player);
  // The signed number is kept as its bit pattern: -1 is stored as 0xFFFFFFFF, and the reading side
  // casts it back to -1.
  saved->version = uint32_t(m.Read<int32_t>(out));
  saved->volumes[0] = m.Read<float>(out + 4) * scale;
  saved->volumes[1] = m.Read<float>(out + 8) * scale;
  saved->optionWord = uint32_t(m.Read<int32_t>(out + 12));
  return 0;
}

}  // namespace zt::guest::script
