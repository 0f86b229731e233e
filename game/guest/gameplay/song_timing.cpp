/*
 * Keeps the song's clocks and places a song time relative to the music's loop. During play
 * UpdateSongTiming takes position and time from the music stream, and in the front end, the
 * visualizer and after the finish it adds up performance-counter steps instead. The path functions
 * turn a song time into time since the loop start before they evaluate a path. UpdatePitchRamp
 * collects the steps it is given and changes the pitch once an interval is full. Pausing and
 * resuming write the pause word that decides which clocks move.
 */
#include "game/guest/gameplay/song_timing.h"

#include <cmath>

#include "console/exports.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/music_loop.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/scene/song_paths.h"
#include "game/guest/sound/sound_services.h"
#include "game/guest/ui/ui_services.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::gameplay {
namespace {

// The host function delivers its 64-bit result through a guest address, so a record on the guest
// stack holds it for the length of the call.
uint64_t ReadCounter(rex::PPCContext& ctx, uint32_t function) {
  rex::StackRecord<rex::be<uint64_t>> value(ctx);
  rex::Call<uint32_t>(ctx, function, value.address());
  return *value.get();
}

struct Clocks {
  rex::be<float>* position;
  rex::be<float>* time;
};

// Seconds on the performance counter since the last update (0 while
// paused); the counter is stored in every case.
float CounterStep(rex::PPCContext& ctx, uint32_t game, bool running) {
  const uint64_t now = ReadCounter(ctx, console::addr::kSysGetTickCount);
  float elapsed = 0;
  if (running) {
    const uint64_t frequency = ReadCounter(ctx, console::addr::kSysQueryPerformanceFrequency);
    const uint64_t last = GameView(*ctx.memory, game)->lastCounter;
    // The ticks are subtracted as integers and divided in double, which keeps small steps exact
    // enough even when the counter is large: 800,000 ticks at 50,000,000 per second are 0.016
    // seconds.
    elapsed = float(double(int64_t(now - last)) / double(frequency));
  }
  // Storing the counter while paused drops the paused time; otherwise the first step after a
  // resume would span the whole pause.
  GameView(*ctx.memory, game)->lastCounter = now;
  return elapsed;
}

}  // namespace

float UpdateSongTiming(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const float rest = Rest(m);
  float step = rest;
  const uint32_t setup = SetupAddress();
  const uint32_t mode = SetupView(m)->mode;
  const uint32_t state = SetupView(m)->playState;
  // Read again at each use, so a pause set by one of the calls in between is noticed.
  auto pause = [&] { return m.Read<uint32_t>(setup + offsetof(core::GameSetup, pauseState)); };
  auto clock_update = [&] {
    const bool running = pause() == 0;
    const float elapsed = CounterStep(ctx, game, running);
    if (running) {
      core::Game* g = GameView(m, game);
      g->songPosition = g->songPosition + elapsed;
      g->songTime = g->songTime + elapsed;
      step = elapsed;
    }
  };
  if (mode == core::kModeFrontEnd || mode == core::kModeVisualizer) {
    clock_update();
  } else if (mode == core::kModePlay) {
    if (state == 3) {
      clock_update();
    } else if (pause() == 2) {
      // At pause word 2 only the counter is kept up to date. The early return leaves the clocks,
      // the play clock and the fade as they are.
      CounterStep(ctx, game, false);
      return rest;
    } else {
      const uint32_t stream = MusicStreamOf(m, game);
      const float old_time = GameView(m, game)->songTime;
      CallEntry<&sound::MusicStreamUpdatePosition>(ctx, image::kMusicStreamUpdatePositionEntry, stream);
      // In state 0, the count-in, the stream's position and time are not copied to the game's
      // clocks.
      if (state != 0) {
        const float position = CallEntry<&sound::SongPositionSeconds>(ctx, image::kSongPositionSecondsEntry, stream);
        const float time = CallEntry<&sound::SongTimeSeconds>(ctx, image::kSongTimeSecondsEntry, stream);
        GameView(m, game)->songPosition = position;
        GameView(m, game)->songTime = time;
      }
      step = GameView(m, game)->songTime - old_time;
      // A stream time that falls back, say from 12.50 to 12.48, would give a negative step; it is
      // logged and replaced by the rest value so that callers do not run backwards.
      if (step < rest) {
        DebugTextFloat(ctx, image::kDebugNegativeStep, step);
        step = rest;
      }
      const bool running = pause() == 0;
      const float elapsed = CounterStep(ctx, game, running);
      if (running) {
        core::Game* g = GameView(m, game);
        // The play clock runs on the counter and not on the stream, so it also advances during the
        // count-in and does not jump back when the music loops.
        g->playClock = g->playClock + elapsed;
      }
    }
  }
  // The first call sets the frame step from the frame rate; the game
  // program's value stands from then on.
  const uint32_t set_word = image::Read(image::kFrameStepSet);
  // Bit 0 records that the step has been set, and the other bits of the word are kept. A refresh
  // rate of 60 gives a step of 1/60 second.
  if ((m.Read<uint32_t>(set_word) & 1) == 0) {
    m.Write<uint32_t>(set_word, m.Read<uint32_t>(set_word) | 1);
    m.Write<float>(image::kFrameSeconds.address, One(m) / m.Read<float>(image::Read(image::kRefreshRate)));
  }
  // This is one frame's share of the fade: 1/60 second with a fade time of 0.5 takes 30 frames for
  // the full way. The fade falls while paused and rises otherwise, and each direction is clamped
  // so that the last step cannot overshoot.
  const float d = m.Read<float>(image::kFrameSeconds.address) / image::Read(m, image::kPauseFadeTime);
  float fade = GameView(m, game)->pauseFade;
  if (pause() != 0) {
    if (fade > rest) fade = fade - d;
    if (fade < rest) fade = rest;
  } else {
    const float one = One(m);
    if (fade < one) fade = fade + d;
    if (fade > one) fade = one;
  }
  GameView(m, game)->pauseFade = fade;
  return step;
}

uint32_t IsPastLoopPoint(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t setup = SetupAddress();
  if (m.Read<uint8_t>(setup + kSetupMusicEffectOn) == 0) return 0;
  const uint32_t stream = MusicStreamOf(m, game);
  // The loop point lies a scaled loop length behind the loop start. With a start at 10 seconds, a
  // length of 40 and a factor of 0.5 it is at 30 seconds.
  const float len = MusicLoopLengthSeconds(ctx, stream) * image::Read(m, image::kPlayHalf);
  const float start = MusicLoopStartSeconds(ctx, stream);
  const core::Game* g = GameView(m, game);
  if (float(g->songTime) < start + len) return 0;
  const int32_t count = m.Read<int32_t>(setup + kSetupLoopCount);
  const int32_t passes = m.Read<int32_t>(setup + kSetupLoopPass);
  // Once the set number of passes is used up, the answer turns back to 0 when the position is
  // beyond the point. A count of 0 sets no such limit.
  if (count != 0 && passes >= count && float(g->songPosition) - start > len) return 0;
  return 1;
}

float TimeSinceLoopStart(rex::PPCContext& ctx, uint32_t game, float time) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t stream = MusicStreamOf(m, game);
  // Leaving here for a stream that is not loaded also keeps its sample rate out of the division
  // below.
  if (m.Read<uint8_t>(stream + kStreamLoaded) == 0) return Rest(m);
  const float start = float(m.Read<uint32_t>(stream + kStreamLoopStart));
  const float rate = float(m.Read<uint32_t>(stream + kStreamSampleRate));
  // The loop start is in samples: 441,000 at 44,100 per second is 10 seconds, so time 12 gives 2.
  // Times before the loop start come out negative.
  return time - start / rate;
}

namespace {

// Only the low byte of clamp counts, so a value such as 0x100 acts as 0.
void PathAt(rex::PPCContext& ctx, uint32_t out, uint32_t path, float time, uint32_t clamp) {
  CallEntry<&scene::EvaluatePath>(ctx, image::kEvaluatePath, out, path, 0u, clamp & 0xFF, 0u, time);
}

}  // namespace

void PathPositionAtSongTime(rex::PPCContext& ctx, uint32_t out, uint32_t game, float time, uint32_t clamp) {
  PathAt(ctx, out, game + offsetof(core::Game, songPaths), TimeSinceLoopStart(ctx, game, time), clamp);
}

void SecondPathPositionAtSongTime(rex::PPCContext& ctx, uint32_t out, uint32_t game, float time, uint32_t clamp) {
  PathAt(ctx, out, game + offsetof(core::Game, songPaths) + sizeof(scene::SongPath),
         TimeSinceLoopStart(ctx, game, time), clamp);
}

void UpdatePitchRamp(rex::PPCContext& ctx, uint32_t game, float step) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t setup = SetupAddress();
  if (m.Read<uint8_t>(setup + kSetupMusicEffectOn) == 0) return;
  // The negated comparison also leaves when either value is not a number.
  if (!(m.Read<float>(setup + kSetupRampStart) <= float(GameView(m, game)->songPosition))) return;
  const float accumulator = m.Read<float>(setup + kSetupRampAccumulator) + step;
  // Stored before the interval is tested, so steps too short to fill it add up over several calls.
  m.Write<float>(setup + kSetupRampAccumulator, accumulator);
  const float interval = m.Read<float>(setup + kSetupRampInterval);
  if (!(interval <= accumulator)) return;
  const double base = ReadDouble(m, image::kPlayPitchBase);
  const float tempo = image::Read(m, image::kChartTempo);
  float pitch = m.Read<float>(setup + kSetupPitch);
  const int32_t old_tempo = rex::SaturateToInt32(std::floor(double(tempo * float(std::pow(base, double(pitch))))));
  pitch = pitch + m.Read<float>(setup + kSetupPitchStep);
  m.Write<float>(setup + kSetupPitch, pitch);
  const int32_t new_tempo = rex::SaturateToInt32(double(tempo * float(std::pow(base, double(pitch)))));
  // The event goes out only when the whole-number tempo changes; a move from 120.2 to 120.4 sends
  // nothing.
  if (new_tempo != old_tempo) {
    const float rest = Rest(m);
    uint32_t manager = image::Read(image::kScreenManager);
    CallEntry<&ui::QueueUiEvent>(ctx, image::kQueueUiEventEntry, manager, image::kTempoEvent.address, rest, rest);
  }
  const uint32_t stream = MusicStreamOf(m, game);
  const float highest = m.Read<float>(setup + kSetupHighestPitch);
  // A pitch above the highest one never reaches the stream, and the stored pitch is put back to
  // the limit.
  if (pitch <= highest) {
    CallEntry<&sound::MusicStreamSetPitch>(ctx, image::kMusicStreamSetPitchEntry, stream, pitch);
    CallEntry<&sound::MusicStreamSetEffectParameter>(ctx, image::kMusicStreamSetEffectParameterEntry, stream, 0u,
                                                     0u, -pitch);
  } else {
    m.Write<float>(setup + kSetupPitch, highest);
  }
  // Taking off one interval instead of clearing keeps the remainder: 1.03 with an interval of 1.0
  // leaves 0.03 for the next step. Each call makes at most one pitch step.
  m.Write<float>(setup + kSetupRampAccumulator, m.Read<float>(setup + kSetupRampAccumulator) - interval);
}

// The word is stored as given and its value matters later: 1 can be lifted by an unforced resume,
// while 2 needs force and also halts the play clocks.
void PauseMusicAndSetState(rex::PPCContext& ctx, uint32_t game, uint32_t pause_word) {
  CallEntry<&sound::MusicStreamPause>(ctx, image::kMusicStreamPauseEntry, MusicStreamOf(*ctx.memory, game));
  SetupView(*ctx.memory)->pauseState = pause_word;
}

void ResumeMusicForScript(rex::PPCContext& ctx, uint32_t game, uint32_t force) {
  core::GameSetup* s = SetupView(*ctx.memory);
  if (force == 0 && s->pauseState != 1) return;
  // The stream resumes only while the song is being played in state 1, but the pause word is
  // cleared in every state.
  if (s->playState == 1) {
    CallEntry<&sound::MusicStreamResume>(ctx, image::kMusicStreamResumeEntry, MusicStreamOf(*ctx.memory, game));
  }
  SetupView(*ctx.memory)->pauseState = 0;
}

}  // namespace zt::guest::gameplay
