/*
 * Stores the requested play state, then runs that state's entry effects on the song clocks, the
 * music stream and the play holder. The store comes first, so everything called from the switch
 * already sees the new state.
 */
#include "game/guest/gameplay/play_state_command.h"

#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/song_state.h"
#include "game/guest/sound/sound_services.h"

namespace zt::guest::gameplay {
void ApplyPlayStateCommand(rex::PPCContext& ctx, uint32_t game, uint32_t value) {
  const rex::Memory& m = *ctx.memory;
  SetupView(m)->playState = value;
  const float rest = Rest(m);
  const uint32_t stream = MusicStreamOf(m, game);
  // Looked up at each use, since only two of the states touch the holder.
  auto holder = [&] { return m.View<PlayHolder>(GameView(m, game)->playSession); };
  switch (value) {
    case kPlayCountIn:
      holder()->musicRunning = 0;
      // Starting and then pausing leaves the stream waiting at its start position for the resume
      // in kPlaySong.
      CallEntry<&sound::MusicStreamPlayFrom>(ctx, image::kMusicStreamPlayFromEntry, stream, rest);
      CallEntry<&sound::MusicStreamPause>(ctx, image::kMusicStreamPauseEntry, stream);
      CallEntry<&sound::MusicStreamSetVolume>(ctx, image::kMusicStreamSetVolumeEntry, stream, MusicVolume(m));
      break;
    case kPlaySong: {
      core::Game* g = GameView(m, game);
      // The three clocks restart together before the music resumes, the same steps that end the
      // count-in in play_update.cpp.
      m.Write<float>(game + kGamePlayClock, rest);
      g->songPosition = rest;
      g->songTime = rest;
      CallEntry<&sound::MusicStreamResume>(ctx, image::kMusicStreamResumeEntry, stream);
      holder()->musicRunning = 1;
      break;
    }
    case kPlayStopped:
      StopSong(ctx);
      break;
    case kPlayFinished:
      FinishSong(ctx, game);
      break;
    case kPlayOutro:
      QueueEvent(ctx, image::kSongOutroEvent, rest, rest);
      break;
    default:
      break;
  }
}

}  // namespace zt::guest::gameplay
