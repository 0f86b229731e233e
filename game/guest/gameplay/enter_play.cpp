/*
 * Brings a song from the menus into its count-in, restarts one that is already loaded, and strips
 * a song's set-up away again for the front end. Entering play first rewinds the clocks and hands
 * the rewound position to the sprites, scene, flashes and particles. It then readies the music
 * stream, and after that the chart and the play session. A restart follows the same path but skips
 * presence, the music load and the chart read. State passes between the steps through the game
 * object, the set-up record and the options block in guest memory, so the order of writes matters.
 */
#include "game/guest/gameplay/enter_play.h"

#include "console/crt/platform_string.h"
#include "console/exports.h"
#include "game/guest/core/catalogue.h"
#include "game/guest/core/catalogue_file.h"
#include "game/guest/core/content_scan.h"
#include "game/guest/core/progress.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/fireworks/command_ring.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/gameplay/achievements.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/play_fader.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/rocket_update.h"
#include "game/guest/gameplay/scores.h"
#include "game/guest/gameplay/song_start.h"
#include "game/guest/gameplay/song_state.h"
#include "game/guest/render/render_services.h"
#include "game/guest/scene/scene_services.h"
#include "game/guest/sound/sound_cues.h"
#include "game/guest/sound/sound_services.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::gameplay {
namespace {

using core::Game;
using core::GameSetup;
using console::PlatformString;

uint32_t OptionsAddress(uint32_t offset) { return image::Read(image::kOptionsBlock) + offset; }

// The milestones of EnterPlay all print with the same value, read afresh from the image at each
// call; the format text tells them apart.
void Debug(rex::PPCContext& ctx, const image::String& format) {
  DebugTextDouble(ctx, format, ReadDouble(*ctx.memory, image::kPlayDebugValue));
}

// Both callers pass the song position: EnterPlay after it has rewound it, PrepareSongMusic as it
// stands at that moment.
void ResetObjectSprites(const rex::Memory& m, uint32_t game, float clock) {
  const uint32_t sprites = GameView(m, game)->objectSprites;
  m.Write<float>(sprites + kObjectSpritesClock, clock);
  m.Write<uint32_t>(sprites + kObjectSpritesWordA, 0);
  m.Write<uint32_t>(sprites + kObjectSpritesWordB, 0);
}

// Slots lie back to back in the set-up record, so player 1's slot starts one PlayerSlot after
// player 0's.
uint32_t SlotAddress(uint32_t p) { return SetupAddress() + offsetof(GameSetup, slots) + p * sizeof(core::PlayerSlot); }

// The play presence of the players: the variant for one player (the
// other user's cleared), the two-player variant's value for both.
void SetPlayersPresence(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const GameSetup* s = SetupView(m);
  if (s->playerCount == 1) {
    const int32_t v = s->singlePlayerVariant;
    // Variants 0 to 3 become presence values 1 to 4, so variant 2 gives 3. Anything else, such as
    // -1, gives 0, the same value the other user gets below.
    const uint32_t value = v >= 0 && v <= 3 ? uint32_t(v + 1) : 0;
    // The lowest bit alone picks the user, which keeps the index at 0 or 1 and makes 1 - (u & 1)
    // the other one. With currentPlayer 1, user 1 gets the value and user 0 is cleared.
    const uint32_t u = m.Read<uint32_t>(image::Read(image::kProfileJobs) + offsetof(core::ProfileJobs, currentPlayer));
    SetRecordUserPresence(ctx, game, u & 1, value, int32_t(u & 1));
    SetRecordUserPresence(ctx, game, 1 - (u & 1), 0, int32_t(1 - (u & 1)));
  } else if (s->playerCount == 2) {
    // Variant 1 gives 6, variant 0 gives 7 and any other variant gives 0.
    const uint32_t value = s->twoPlayerVariant == 1 ? 6 : s->twoPlayerVariant == 0 ? 7 : 0;
    for (uint32_t k = 0; k < 2; ++k) SetRecordUserPresence(ctx, game, k, value);
  }
}

// The song's base name (pack folder, then path) into its four file names,
// and the chart read from the first.
void ReadChart(rex::PPCContext& ctx, uint32_t game, uint32_t stream) {
  const rex::Memory& m = *ctx.memory;
  // The joined name is needed just until the four file names are made from it. It is destroyed
  // before StartSong, which reads the game's own first name and not this temporary.
  rex::StackRecord<PlatformString> base(ctx);
  console::StringInit(ctx, base.address());
  console::StringAssign(ctx, base.address(), console::StringRead(m, stream + 156));
  console::StringAppend(ctx, base.address(), console::StringRead(m, stream + 128));
  const uint32_t names = game + offsetof(Game, songFileNames);
  // The level goes in along with the base name, so the set-up record must hold the chosen level
  // before the chart is read.
  core::CurrentSongAssign(ctx, base.address(), names, SetupView(m)->level);
  console::StringDestroy(ctx, base.address());
  StartSong(ctx, GameView(m, game)->playSession, console::StringText(m, names));
}

}  // namespace

float TwoPlayerLevelFloat(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  const GameSetup* s = SetupView(m);
  // The test is on the variant and not on playerCount: -1 gives one whatever the level is. With
  // variant 0 and level 2 the result is kTwoPlayerLevelFloat2.
  if (s->twoPlayerVariant == -1) return One(m);
  switch (s->level) {
    case 0: return image::Read(m, image::kTwoPlayerLevelFloat0);
    case 1: return image::Read(m, image::kTwoPlayerLevelFloat1);
    case 2: return image::Read(m, image::kTwoPlayerLevelFloat2);
    default: return One(m);
  }
}

void EnterPlay(rex::PPCContext& ctx, uint32_t game, uint32_t restart) {
  const rex::Memory& m = *ctx.memory;
  const float rest = Rest(m);
  // Just the low byte of the argument counts, so 0x100 is taken as a first entry and 0x101 as a
  // restart.
  const bool again = (restart & 0xFF) != 0;
  CallEntry<&sound::StopSounds>(ctx, image::kStopSoundsEntry, 1u);
  Debug(ctx, image::kDebugEnterPlayStart);

  Game* g = GameView(m, game);
  // The position has to be rewound before the clock is read from it below, or the sprites, scene
  // and particles would start at the old song time.
  g->songPosition = rest;
  g->songTime = rest;
  g->pauseFade = One(m);
  m.Write<float>(game + kGameZoomTarget, rest);
  m.Write<float>(game + core::kGameSmoothedZoom, rest);
  CallEntry<&ResetPlayerSlots>(ctx, image::kResetPlayerSlotsEntry, SetupAddress());
  // The fader is reset here on a restart alone; a first entry leaves it as it is.
  if (again) CallEntry<&ResetFader>(ctx, image::kResetFaderEntry, game + offsetof(Game, timers));
  m.Write<uint8_t>(OptionsAddress(kOptionsByte124), 0);

  // One clock value serves all the resets that follow, which starts the visual parts at the same
  // song time.
  const float clock = GameView(m, game)->songPosition;
  ResetObjectSprites(m, game, clock);
  CallEntry<&scene::RandomSpritesReset>(ctx, image::kRandomSpritesResetEntry, GameView(m, game)->randomSprites, clock);
  const uint32_t scene = GameView(m, game)->sceneState;
  m.Write<float>(scene + kSceneStateClock, clock);
  m.Write<uint8_t>(scene + kSceneStateRestart, 1);
  CallEntry<&render::FlashListReset>(ctx, image::kFlashListResetEntry, GameView(m, game)->flashList, clock);

  {
    // The command is built in guest stack memory because the ring takes a guest address and a
    // size. Both fields must be filled before the push.
    rex::StackRecord<fireworks::ResetParticlesCommand> reset(ctx);
    reset->clock = clock;
    reset->timeScale = TwoPlayerLevelFloat(ctx);
    const uint32_t ring = m.Read<uint32_t>(image::Read(image::kGameCommandRing));
    CallEntry<&fireworks::CommandRingPush>(ctx, image::kCommandRingPushEntry, ring, fireworks::kCommandResetParticles,
                                           reset.address(), uint32_t(sizeof(fireworks::ResetParticlesCommand)));
  }

  // A zero pack is skipped, and so is one that is not downloadable or is already mounted. The
  // mount comes before the music load and the chart read, which may need files from that pack. It
  // is checked on restarts too.
  const uint32_t pack = CurrentSongRecordWord(ctx, game);
  if (pack != 0 && m.View<core::CataloguePack>(pack)->isDlc != 0 && m.View<core::CataloguePack>(pack)->mounted == 0) {
    core::MountPackContent(ctx, pack);
  }

  const uint32_t stream = MusicStreamOf(m, game);
  // A restart keeps the stream that the first entry loaded, along with the presence and loop count
  // set then.
  if (!again) {
    SetPlayersPresence(ctx, game);
    Debug(ctx, image::kDebugEnterPlayPresence);
    const GameSetup* s = SetupView(m);
    if (s->musicEffectOn != 0) {
      const int32_t loops = int32_t(uint32_t(s->loopCount));
      // A loop count of 0 is stored as -1; any other is stored less one, so 4 becomes 3. The value
      // is in the stream before the load call.
      m.Write<int32_t>(stream + 188, loops == 0 ? -1 : loops - 1);
    }
    CallEntry<&sound::MusicStreamLoad>(ctx, image::kMusicStreamLoadEntry, stream);
    Debug(ctx, image::kDebugEnterPlayMusic);
  }

  SetupView(m)->playState = kPlayCountIn;
  const uint32_t holder = GameView(m, game)->playSession;
  m.View<PlayHolder>(holder)->musicRunning = 0;
  // The stream is started at the rest position and paused at once, which leaves it placed at the
  // beginning but silent through the count-in. musicRunning is cleared above to match.
  CallEntry<&sound::MusicStreamPlayFrom>(ctx, image::kMusicStreamPlayFromEntry, stream, rest);
  CallEntry<&sound::MusicStreamPause>(ctx, image::kMusicStreamPauseEntry, stream);
  CallEntry<&sound::MusicStreamSetVolume>(ctx, image::kMusicStreamSetVolumeEntry, stream, MusicVolume(m));
  Debug(ctx, image::kDebugEnterPlayVolume);

  // With the chartless byte set, the chart, the session restart and the pitch set-up are all
  // skipped, while the music is still loaded and held.
  if (m.Read<uint8_t>(OptionsAddress(kOptionsChartless)) == 0) {
    // The chart is read on the first entry; the session is rewound on both paths, and after the
    // read, so that it starts from the chart just loaded.
    if (!again) {
      ReadChart(ctx, game, stream);
      Debug(ctx, image::kDebugEnterPlayChart);
    }
    RestartPlaySession(ctx, holder, rest);
    Debug(ctx, image::kDebugEnterPlayRearmed);
    const GameSetup* s = SetupView(m);
    const float pitch = s->pitch;
    if (s->musicEffectOn != 0) {
      CallEntry<&sound::MusicStreamSetEffectEnabled>(ctx, image::kMusicStreamSetEffectEnabledEntry, stream, 1u);
      CallEntry<&sound::MusicStreamSetPitch>(ctx, image::kMusicStreamSetPitchEntry, stream, pitch);
      // Parameter 0 gets the negated pitch next to the stream's own pitch: a pitch of 0.5 sends
      // -0.5. Parameter 1 is fixed at one.
      CallEntry<&sound::MusicStreamSetEffectParameter>(ctx, image::kMusicStreamSetEffectParameterEntry, stream, 0u, 0u,
                                                       -pitch);
      CallEntry<&sound::MusicStreamSetEffectParameter>(ctx, image::kMusicStreamSetEffectParameterEntry, stream, 0u, 1u,
                                                       One(m));
    } else {
      // Without the effect the pitch is put back to rest, so a value from an earlier song does not
      // carry over.
      CallEntry<&sound::MusicStreamSetPitch>(ctx, image::kMusicStreamSetPitchEntry, stream, rest);
    }
    GameView(m, game)->burstLit = 0;
  }
  m.Write<float>(game + kGamePlayClock, rest);
  Debug(ctx, image::kDebugEnterPlayDone);
}

// Here the song's set-up is undone. Sounds stop first, then the stream is reset, and after that
// the session's arrows and rockets, the player slots and the file names are cleared.
void PrepareSongMusic(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  CallEntry<&sound::StopSounds>(ctx, image::kStopSoundsEntry, 1u);
  const uint32_t stream = MusicStreamOf(m, game);
  // The flag still tells whether the effect was switched on, so it has to be read here, before it
  // is cleared further down.
  if (SetupView(m)->musicEffectOn != 0) {
    CallEntry<&sound::MusicStreamSetEffectEnabled>(ctx, image::kMusicStreamSetEffectEnabledEntry, stream, 0u);
  }
  CallEntry<&sound::MusicStreamResetEntry>(ctx, image::kMusicStreamResetEntryEntry, stream);
  const uint32_t holder = GameView(m, game)->playSession;
  m.View<PlayHolder>(holder)->musicRunning = 0;
  const uint32_t list = m.View<PlayHolder>(holder)->arrowList;
  // The arrow list may be absent, in which case there is nothing to clear; the scheduled rockets
  // are destroyed either way.
  if (list != 0) CallEntry<&ClearPlayList>(ctx, image::kClearPlayListEntry, list);
  DestroyScheduledRockets(ctx, holder);
  ResetObjectSprites(m, game, GameView(m, game)->songPosition);
  // Both slots are reset whatever playerCount says, so a two-player game leaves nothing behind for
  // a one-player one.
  for (uint32_t p = 0; p < 2; ++p) CallEntry<&core::ResetPlayerSlot>(ctx, image::kResetPlayerSlotEntry, SlotAddress(p));
  const std::string empty = image::Read(m, image::kEmptySongName);
  // The stream's path takes the guest address of the text, while the four names below are assigned
  // from the host copy of it.
  CallEntry<&sound::FormatPathString>(ctx, image::kFormatPathStringEntry, stream, image::kEmptySongName.address);
  for (uint32_t k = 0; k < 4; ++k) {
    console::StringAssign(ctx, game + offsetof(Game, songFileNames) + k * sizeof(PlatformString), empty);
  }
  SetupView(m)->musicEffectOn = 0;
  GameView(m, game)->songWord = 0;
  const GameSetup* s = SetupView(m);
  // The options byte is cleared for one player in variant 2 or 3; in other set-ups it keeps its
  // value.
  if (s->playerCount == 1 && (s->singlePlayerVariant == 2 || s->singlePlayerVariant == 3)) {
    m.Write<uint8_t>(OptionsAddress(kOptionsSpeedOutOffA), 0);
  }
}

}  // namespace zt::guest::gameplay
