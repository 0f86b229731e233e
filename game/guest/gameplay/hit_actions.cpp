/*
 * Carries out what hit judging decides: it changes the player's speed, plays the hit sounds, sets
 * the zoom target and the camera shake, and advances the option timer on a miss. Each action takes
 * its settings from a node or slot in guest memory and writes its result straight to the game
 * object, the player's slot or a cue. Sound variety comes from counters and a random seed that
 * live in guest memory, so it depends on how many sounds and draws went before.
 */
#include "game/guest/gameplay/hit_actions.h"

#include <cmath>

#include "game/guest/core/game_setup.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/gameplay/game_sounds.h"
#include "game/guest/gameplay/hit_judging.h"
#include "game/guest/gameplay/play_fader.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/song_timing.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::gameplay {
namespace {

using core::PlayerSlot;

uint32_t OptionOf(rex::PPCContext& ctx, uint32_t player) {
  return CallEntry<&core::PlayerOptionByIndex>(ctx, image::kPlayerOptionByIndexEntry, player);
}

// The current profile's effects volume times an options factor.
float EffectVolume(const rex::Memory& m, const image::Float& factor) {
  return ProfileVolume(m) * image::Read(m, factor);
}

// The cue's result is dropped, so a sound started from here cannot be stopped or changed later by
// this code.
void Play(rex::PPCContext& ctx, uint32_t sound, float volume) {
  PlayGameSound(ctx, image::Read(image::kGame), sound, volume, 0, 1, 1);
}

// The counter's value before the step; it becomes next(value).
template <typename F>
uint32_t StepCounter(const rex::Memory& m, uint32_t counter, F next) {
  // The value before the step is returned, so the sound played now uses the old count and the
  // stored one is for the next call. With (n + 1) & 3 the results run 0, 1, 2, 3, 0.
  const uint32_t n = m.Read<uint32_t>(counter);
  m.Write<uint32_t>(counter, next(n));
  return n;
}

// One step of the game's random generator with its 64-bit product: the
// new state is the product's low word.
struct RandomStep {
  // The state is read as unsigned, while the product keeps its sign and its high bits; callers use
  // the two as separate random values.
  uint32_t state;
  int64_t product;
};
RandomStep DrawStep(const rex::Memory& m) {
  const uint32_t address = image::Read(image::kGameRandomSeed);
  int64_t product = 0;
  const uint32_t state = m.AtomicUpdate32(address, [&](uint32_t x) {
    // The sum wraps at 32 bits and is then taken as signed, so the product can be negative but
    // fits 64 bits. From a seed of 0 the product is 7259306027 and the new state 2964338731. The
    // product is set inside the callback so that it belongs to the same seed value as the state.
    product = int64_t(int32_t(x + 99923u)) * 72649;
    return uint32_t(uint64_t(product));
  });
  return {state, product};
}

// Base sound and alternation counter of an effect kind; kinds outside the
// table have none.
bool EffectSound(int32_t kind, uint32_t* base, uint32_t* counter) {
  // The index counts words in the counter array. Kinds with equal rows share a counter, so kinds
  // 2, 11 and 13 alternate together.
  struct Row {
    uint32_t base, index;
  };
  // Kinds 2..18.
  static constexpr Row kRows[] = {{33, 5}, {35, 6}, {27, 2}, {23, 1}, {29, 3}, {31, 4}, {37, 7}, {39, 8}, {41, 9},
                                  {33, 5}, {35, 6}, {33, 5}, {29, 3}, {37, 7}, {39, 8}, {41, 9}, {21, 0}};
  // The outputs stay unset when this returns false, so the caller must test the result before
  // using them.
  if (kind < 2 || kind > 18) return false;
  *base = kRows[kind - 2].base;
  *counter = image::Read(image::kEffectSoundCounters) + 4 * kRows[kind - 2].index;
  return true;
}

}  // namespace

void ApplySpeedAction(rex::PPCContext& ctx, uint32_t, uint32_t caught, uint32_t player, float accuracy) {
  const rex::Memory& m = *ctx.memory;
  // A player with an option running neither gains nor loses speed.
  if (OptionOf(ctx, player) != 0) return;
  float a = accuracy;
  // Accuracy below rest is reported and raised to it. Such a hit then fails the test below and
  // costs speed, even when it was caught.
  if (a < Rest(m)) {
    DebugTextFloat(ctx, image::kSpeedBelowFloor, a);
    a = Rest(m);
  }
  if (caught == 1 && a != Rest(m)) {
    RaisePlayerSpeed(ctx, player, image::Read(m, image::kSpeedGain) * a);
    return;
  }
  const uint32_t slot = CallEntry<&core::PlayerSlotAt>(ctx, image::kPlayerSlotAtEntry, SetupAddress(), player);
  const float value = CallEntry<&core::PlayerSlotTableValue>(ctx, image::kPlayerSlotTableValueEntry, slot);
  // The player's current table value picks the loss table; a value equal to the threshold still
  // takes the low one. The level then indexes floats, so level 2 reads 8 bytes in, and it must be
  // one that the table covers.
  const uint32_t table = image::Read(value > image::Read(m, image::kJudgeK0A0C) ? image::kSpeedLossHigh
                                                                                : image::kSpeedLossLow);
  const int32_t level = SetupView(m)->level;
  LowerPlayerSpeed(ctx, player, m.Read<float>(table + 4 * uint32_t(level)));
}

void PlayHitSoundAction(rex::PPCContext& ctx, uint32_t node, uint32_t player, float accuracy) {
  const rex::Memory& m = *ctx.memory;
  const int32_t mode = m.View<HitSoundAction>(node)->mode;
  const int32_t kind = m.View<HitSoundAction>(node)->effectKind;
  const uint32_t counters = image::Read(image::kGradeSoundCounters);
  auto round_robin = [](uint32_t n) { return (n + 1) & 3; };
  const bool option = OptionOf(ctx, player) != 0;
  switch (mode) {
    // Each grade has four sounds and its own counter, so one grade does not advance another.
    // Accuracy above the five-point threshold plays 4 to 7, above the three-point one 8 to 11,
    // anything lower 12 to 15, and a running option 16 to 19. With the top grade's counter at 2,
    // sound 6 plays and 3 is stored.
    case 0: {
      uint32_t base, counter;
      if (option) {
        base = 16, counter = counters + 12;
      } else if (accuracy > image::Read(m, image::kFivePointThreshold)) {
        base = 4, counter = counters;
      } else if (accuracy > image::Read(m, image::kThreePointThreshold)) {
        base = 8, counter = counters + 4;
      } else {
        base = 12, counter = counters + 8;
      }
      Play(ctx, base + StepCounter(m, counter, round_robin), EffectVolume(m, image::kGradeSoundVolume));
      break;
    }
    case 1:
      // The miss sound is left out in play state 3.
      if (SetupView(m)->playState != 3) Play(ctx, 20, EffectVolume(m, image::kMissSoundVolume));
      return;
    case 2: {
      const uint32_t fader = image::Read(image::kGame) + offsetof(core::Game, timers);
      // The square root lifts low accuracies: 0.25 plays at half the fader position. It needs an
      // accuracy that is not negative.
      PlayRoundRobinSound(ctx, fader, m.View<PlayFader>(fader)->position * std::sqrt(accuracy));
      return;
    }
    default:
      return;
  }
  // Mode 0 alone gets this far; the other modes have returned. The volume falls slowly near a
  // perfect hit: with One as 1 and the half as 0.5, accuracy 1 gives 1, 0.5 gives 0.875 and 0
  // gives 0.5, each times the effects volume.
  const float k = One(m);
  const float miss = k - accuracy;
  const float b = (image::Read(m, image::kPlayHalf) * (k + (k - miss * miss))) * EffectVolume(m, image::kSoundVolumeFactor);
  if (option) {
    const float scale = image::Read(m, image::kRandomScale);
    const float two = image::Read(m, image::kPlayK06EC);
    // All four draws are made in this order before any is used. The second one's value is dropped,
    // but the draw still advances the seed, and removing it would shift all later random results.
    const RandomStep s1 = DrawStep(m), s2 = DrawStep(m), s3 = DrawStep(m), s4 = DrawStep(m);
    (void)s2;
    const int32_t i = rex::SaturateToInt32(double(image::Read(m, image::kSoundIndexScaleA) * float(s1.state)));
    const float wa = scale * float(s3.product);
    const float wb = scale * float(s4.state);
    const float wc = scale * float(s4.product);
    // Dividing by the sum makes the three weights shares of one, so the three volumes together
    // come to two * b. Weights 1, 2 and 1 give shares 0.25, 0.5 and 0.25.
    const float r = k / ((wb + wc) + wa);
    Play(ctx, uint32_t(43 + i), two * ((wa * r) * b));
    const float index_scale = image::Read(m, image::kSoundIndexScaleB);
    const int32_t j = rex::SaturateToInt32(double(float(DrawStep(m).state) * index_scale));
    Play(ctx, uint32_t(46 - j), two * ((wc * r) * b));
    const int32_t n = rex::SaturateToInt32(double(float(DrawStep(m).state) * index_scale));
    Play(ctx, uint32_t(49 - n), two * ((wb * r) * b));
  }
  uint32_t base, counter;
  if (EffectSound(kind, &base, &counter)) {
    // The step flips the counter between 0 and 1, since 0 - 1 wraps and its lowest bit is 1. Kind
    // 5 thus alternates between sounds 23 and 24. This plays on top of the grade sound and any
    // option extras.
    Play(ctx, base + StepCounter(m, counter, [](uint32_t c) { return (c - 1) & 1; }), b);
  }
}

void ApplyZoomAction(rex::PPCContext& ctx, uint32_t node) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t game = image::Read(image::kGame);
  const float v = m.View<ZoomAction>(node)->zoom;
  // One exact value in the node stands for "no fixed zoom" and leads to the computed distance
  // below; any other is taken as the target directly.
  if (v != image::Read(m, image::kPlayFarTime)) {
    m.Write<float>(game + kGameZoomTarget, v);
    return;
  }
  const uint32_t pass = IsPastLoopPoint(ctx, game);
  const float t = GameView(m, game)->songPosition;
  // The scope holds two 16-byte points that the path functions fill by guest address, so it must
  // last until the differences are read. Both use the same time and pass, or the distance would
  // compare different moments.
  rex::StackScope points(ctx, 32);
  const uint32_t first = points.address(), second = points.address() + 16;
  PathPositionAtSongTime(ctx, first, game, t, pass);
  SecondPathPositionAtSongTime(ctx, second, game, t, pass);
  const float dx = m.Read<float>(first) - m.Read<float>(second);
  const float dy = m.Read<float>(first + 4) - m.Read<float>(second + 4);
  const float dz = m.Read<float>(first + 8) - m.Read<float>(second + 8);
  // The target is the distance between the two points with its sign turned: differences of 2, 3
  // and 6 give -7.
  m.Write<float>(game + kGameZoomTarget, -std::sqrt(dx * dx + dy * dy + dz * dz));
}

void ApplyLevelAction(rex::PPCContext& ctx, uint32_t node, float level, float second) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t game = image::Read(image::kGame);
  const float c = m.View<LevelAction>(node)->level * level;
  const float cap = One(m);
  core::CameraRecord* camera = &GameView(m, game)->cameras[0];
  camera->shakeTimer = second;
  // The cap works at the top alone: 0.8 times 2 is cut to one, while 0.5 times 0.6 stays 0.3. The
  // first camera takes the shake, and a new one replaces whatever was still running.
  camera->shakeStrength = c < cap ? c : cap;
}

void AddMeterStep(rex::PPCContext& ctx, uint32_t slot) {
  const rex::Memory& m = *ctx.memory;
  PlayerSlot* s = m.View<PlayerSlot>(slot);
  // Without a running option the timer is left alone, so callers can pass any player's slot.
  if (s->option == 0) return;
  // The miss moves the timer by a fixed share of the time limit: with a limit of 10, a factor of
  // 0.1 and a value of 2 it becomes 3. The fused multiply-add rounds once, so splitting it in two
  // could change the last bit. No upper limit is applied here.
  s->optionValue =
      std::fma(image::Read(m, image::kOptionTimeLimit), image::Read(m, image::kMeterStepFactor), float(s->optionValue));
}

}  // namespace zt::guest::gameplay
