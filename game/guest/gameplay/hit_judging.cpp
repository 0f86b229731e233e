/*
 * Grades a flying rocket against the frame's press window and runs the actions hung on each
 * matching window. JudgeHit walks the note's nodes, stores an accuracy per player, then sends each
 * child action, by its type number, to a Run function here or to an Apply or Play function of the
 * hit actions. Scores, counters and speeds live in the shared setup record in guest memory, so a
 * change made by one action is visible to the next. Hits and misses work on the same counters: a
 * hit extends the runs that a miss closes. Speed changes from outside and the regular speed step
 * both end in SetSpeed, which holds the value in range.
 */
#include "game/guest/gameplay/hit_judging.h"

#include <cmath>

#include "game/guest/core/game_setup.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/fireworks/burst_dispatch.h"
#include "game/guest/fireworks/fireworks_services.h"
#include "game/guest/gameplay/game_sounds.h"
#include "game/guest/gameplay/gameplay_services.h"
#include "game/guest/gameplay/hit_actions.h"
#include "game/guest/gameplay/music_loop.h"
#include "game/guest/gameplay/play_records.h"
#include "game/guest/gameplay/scores.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/convert.h"
#include "runtime/rex/ppc/function_table.h"

namespace zt::guest::gameplay {
namespace {

using core::GameSetup;
using core::PlayerSlot;

// The burst start: the rocket as origin, its kind, colour and extra word,
// two unread words, the model, the player, scale and quality, and both
// light and tier flags set.
void SpawnBurst(rex::PPCContext& ctx, uint32_t origin, int32_t kind, int32_t colour, int32_t extra, uint32_t model,
                int32_t player, float scale, float quality) {
  CallEntry<&fireworks::SpawnBurst>(ctx, image::kSpawnBurst, origin, kind, colour, extra, 0u, 0u, model, player, scale,
                                    quality, 1u, 1u);
}

// Returns the address of a model, or 0 when none was picked; RunBurst then skips both the unlock
// check and the burst of kind 18.
uint32_t PickFirework(rex::PPCContext& ctx, uint32_t game, int32_t player, uint8_t unlock) {
  return CallEntry<&PickUnlockedFirework>(ctx, image::kPickUnlockedFireworkEntry, game, player, uint32_t(unlock));
}

uint32_t SlotOf(rex::PPCContext& ctx, int32_t player) {
  return CallEntry<&core::PlayerSlotAt>(ctx, image::kPlayerSlotAtEntry, SetupAddress(), uint32_t(player));
}

// Resolves the slot's address first and asks that slot, while OptionByIndex hands the player
// number straight to its own entry.
uint32_t SlotOption(rex::PPCContext& ctx, int32_t player) {
  return CallEntry<&core::PlayerSlotOption>(ctx, image::kPlayerSlotOptionEntry, SlotOf(ctx, player));
}

uint32_t OptionByIndex(rex::PPCContext& ctx, int32_t player) {
  return CallEntry<&core::PlayerOptionByIndex>(ctx, image::kPlayerOptionByIndexEntry, uint32_t(player));
}

// Acts only for an action with its unlock flag set whose firework is not yet unlocked: sound 81
// plays and hitSeen is set. RunBurst calls it before spawning the picked model.
void UnlockCheck(rex::PPCContext& ctx, uint32_t game, uint8_t unlock) {
  if (unlock == 0) return;
  const uint32_t unlocked = rex::CallFrom<uint32_t>(ctx, image::Read(image::kJudgeUnlockReturn),
                                                    image::Read(image::kIsFireworkUnlocked), game);
  if (unlocked != 0) return;
  PlayGameSound(ctx, game, 81, ProfileVolume(*ctx.memory), 0, 0, 0);
  SetupView(*ctx.memory)->hitSeen = 1;
}

// Sound 22 plays when the scaled draw is below the half mark, sound 21 when it is equal or above.
void RandomHitSound(rex::PPCContext& ctx, uint32_t game) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t seed = core::DrawRandom(m);
  const float r = float(seed) * image::Read(m, image::kRandomScale);
  const uint32_t sound = r < image::Read(m, image::kPlayHalf) ? 22 : 21;
  PlayGameSound(ctx, game, sound, ProfileVolume(m) * image::Read(m, image::kSoundVolumeFactor), 0, 1, 1);
}

void RunBurst(rex::PPCContext& ctx, uint32_t game, uint32_t action, uint32_t flying, int32_t p, float a) {
  const rex::Memory& m = *ctx.memory;
  const FireworkAction* f = m.View<FireworkAction>(action);
  // The action's fields are copied before the first guest call, so the spawns below use the values
  // the action had on entry.
  const int32_t kind = f->effectKind, colour = f->buttonValue, extra = f->burstValue;
  const float scale = f->burstScale;
  const uint8_t unlock = f->unlock;
  // Kinds 19 and 20 keep their own effect: neither the player's option nor the unlock pick can
  // replace them.
  if (kind == 19 || kind == 20) {
    SpawnBurst(ctx, flying, kind, colour, extra, 0, p, scale, a);
    return;
  }
  // With the option set, the picked model takes the place of the action's own burst and is started
  // as kind 18. When nothing is picked, no burst appears at all.
  if (SlotOption(ctx, p) != 0) {
    const uint32_t model = PickFirework(ctx, game, p, unlock);
    if (model != 0) {
      UnlockCheck(ctx, game, unlock);
      SpawnBurst(ctx, flying, 18, colour, extra, model, p, scale, a);
    }
    return;
  }
  // These kinds try the unlock pick even when the action's own flag is 0. Kind 7 with flag 0 picks
  // a model, passes UnlockCheck without effect, spawns it as kind 18 with a random sound, and then
  // still spawns the plain kind 7 burst below.
  const bool kind_unlocks = kind == 2 || kind == 3 || kind == 4 || kind == 7 || kind == 11 || kind == 12;
  if (m.Read<uint8_t>(image::Read(image::kUnlockFireworksByte)) != 0 && (unlock != 0 || kind_unlocks)) {
    const uint32_t model = PickFirework(ctx, game, p, unlock);
    if (model != 0) {
      UnlockCheck(ctx, game, unlock);
      SpawnBurst(ctx, flying, 18, colour, extra, model, p, scale, a);
      RandomHitSound(ctx, game);
    }
  }
  // The plain burst runs whether or not a model was picked, so one action can start two bursts.
  SpawnBurst(ctx, flying, kind, colour, extra, 0, p, scale, a);
}

void RunScore(rex::PPCContext& ctx, int32_t p, float a) {
  const rex::Memory& m = *ctx.memory;
  const GameSetup* s = SetupView(m);
  // A one-player game of variant 2 keeps no score.
  if (s->playerCount == 1 && s->singlePlayerVariant == 2) return;
  int32_t points = 0;
  // Accuracy at or below the rest value earns 0 points and stays out of pow, which gives NaN for a
  // negative base with a fractional exponent.
  if (a > Rest(m)) {
    const float q = float(std::pow(double(a), double(image::Read(m, image::kScoreExponent))));
    points = rex::SaturateToInt32(double(image::Read(m, image::kScoreFactor) * q));
  }
  // Both slots' multipliers are added whoever made the hit. Slot values of 2 and 1 with 100 points
  // add 3 * 100 = 300 to this player's score.
  const float sum = SpeedMultiplierValue(ctx, SlotOf(ctx, 1)) + SpeedMultiplierValue(ctx, SlotOf(ctx, 0));
  const int32_t multiplier = rex::SaturateToInt32(double(sum));
  // Multiplying as unsigned makes an overflow wrap in 32 bits instead of being undefined. The
  // result is then sign-extended for the 64-bit add below.
  const int32_t product = int32_t(uint32_t(multiplier) * uint32_t(points));
  const uint32_t score = CallEntry<&core::SetupPairEntryAt>(ctx, image::kSetupPairEntryAtEntry, SetupAddress(),
                                                            uint32_t(p));
  m.Write<int64_t>(score, int64_t(uint64_t(m.Read<int64_t>(score)) + uint64_t(int64_t(product))));
}

void RunHitStats(rex::PPCContext& ctx, uint32_t game, uint32_t action, uint32_t flying, int32_t p, float a) {
  const rex::Memory& m = *ctx.memory;
  // Statistics move only in play state 1; RunMissStats has the same gate, so hits and misses cover
  // the same stretch of play.
  if (SetupView(m)->playState != 1) return;
  const int32_t base = m.View<HitStatsAction>(action)->baseCount;
  int32_t g = 0;
  // The marks are tested from the highest down and must be exceeded, not just reached. A base
  // count of 2 gives 10, 6 or 2 points, and 0 at or below the rest value.
  if (a > image::Read(m, image::kFivePointThreshold)) {
    g = base * 5;
  } else if (a > image::Read(m, image::kThreePointThreshold)) {
    g = base * 3;
  } else if (a > Rest(m)) {
    g = base;
  }
  const uint32_t w = CallEntry<&core::SetupPlayerWordAt>(ctx, image::kSetupPlayerWordAtEntry, SetupAddress(),
                                                         uint32_t(p));
  m.Write<float>(w, float(g));
  float v = m.Read<float>(w);
  // From the top mark upwards the event carries a fixed value in place of the points, while the
  // player's word in memory keeps the points for the fader and the total below. Despite its name,
  // lowHitCount counts these top hits.
  if (!(a < image::Read(m, image::kTopGradeThreshold))) {
    GameSetup* s = SetupView(m);
    s->lowHitCount = s->lowHitCount + 1;
    v = image::Read(m, image::kTopGradeEventValue);
  }
  QueueEvent(ctx, image::kNoteHitEvent, float(p), v);
  // Variant 3 leaves the fader's target alone. Otherwise the target follows the points just
  // stored, with a factor chosen by whether the player's option is set.
  if (SetupView(m)->singlePlayerVariant != 3) {
    const float f = SlotOption(ctx, p) != 0 ? image::Read(m, image::kOptionPointsFactor)
                                            : image::Read(m, image::kPlainPointsFactor);
    m.View<PlayFader>(game + offsetof(core::Game, timers))->target =
        (m.Read<float>(w) * f) * image::Read(m, image::kJudgeK0A0C);
  }
  const uint32_t setup = SetupAddress();
  // Only a hit with launch state 0 extends the runs and adds to the totals; in another state just
  // the hit count and the average after this block change.
  if (m.View<FlyingRocket>(flying)->launchState == 0) {
    GameSetup* s = SetupView(m);
    // playCounters holds three pairs indexed by player: misses at p, the longest run at 2 + p and
    // the current run at 4 + p. A third hit in a row by player 1 sets entry 5 to 3, and entry 3 to
    // 3 if it held less.
    const uint32_t run = s->playCounters[4 + p] + 1;
    s->playCounters[4 + p] = run;
    if (int32_t(run) > int32_t(s->playCounters[2 + p])) s->playCounters[2 + p] = run;
    if (OptionByIndex(ctx, p) != 0) {
      s = SetupView(m);
      s->playerWordsA[p] = s->playerWordsA[p] + 1;
    }
    s = SetupView(m);
    s->hitTotal = uint32_t(int32_t(s->hitTotal) + rex::SaturateToInt32(double(m.Read<float>(w))));
    s->hitValueSums[p] = s->hitValueSums[p] + a;
  }
  GameSetup* s = SetupView(m);
  s->hitCounts[p] = s->hitCounts[p] + 1;
  // The count is raised before it is used as the divisor, so the first hit divides by 1 and not by
  // 0. A total of 18 at the fourth hit gives 4.5.
  m.Write<float>(setup + kSetupRunningAverage, float(int32_t(s->hitTotal)) / float(int32_t(s->hitCounts[p])));
}

void RunMissStats(rex::PPCContext& ctx, uint32_t game, int32_t p) {
  const rex::Memory& m = *ctx.memory;
  if (SetupView(m)->playState != 1) return;
  GameSetup* s = SetupView(m);
  s->playCounters[p] = s->playCounters[p] + 1;
  // The current run can be dropped without saving it, because RunHitStats updates the longest run
  // on each hit that extends it.
  s->playCounters[4 + p] = 0;
  const uint32_t slot = SlotOf(ctx, p);
  // The meter step needs both a set option and an option value strictly above the threshold.
  if (CallEntry<&core::PlayerSlotOption>(ctx, image::kPlayerSlotOptionEntry, slot) != 0 &&
      m.View<PlayerSlot>(slot)->optionValue > image::Read(m, image::kMissStepThreshold)) {
    AddMeterStep(ctx, slot);
  }
  if (OptionByIndex(ctx, p) != 0) {
    s = SetupView(m);
    // Unlike the run in playCounters, the option run in playerWordsA is compared with its best in
    // playerWordsB only here, when a miss ends it, so it must be copied before the reset.
    if (s->playerWordsA[p] > s->playerWordsB[p]) s->playerWordsB[p] = uint32_t(s->playerWordsA[p]);
    s->playerWordsA[p] = 0;
  }
  core::Game* g = GameView(m, game);
  g->hitFlag = 1;
  g->hitFloat = image::Read(m, image::kPlayK08AC);
}

// The level action's weight: the accuracy over the rocket's distance from
// the camera, the squares summed z, x, y with each partial rounded.
float LevelWeight(const rex::Memory& m, uint32_t game, uint32_t flying, float a) {
  const FlyingRocket* r = m.View<FlyingRocket>(flying);
  const uint32_t camera = game + kGameCameraPosition;
  const float dx = float(r->position.x) - m.Read<float>(camera);
  const float dy = float(r->position.y) - m.Read<float>(camera + 4);
  const float dz = float(r->position.z) - m.Read<float>(camera + 8);
  const float sum = std::fma(dy, dy, std::fma(dx, dx, dz * dz));
  const float dist = std::sqrt(sum);
  const float one = One(m);
  // The added one keeps the divisor from reaching zero at the camera, where the weight is the
  // accuracy itself. With a distance scale of 0.01, a rocket 100 units away would get half of it.
  return a * (one / std::fma(dist, image::Read(m, image::kLevelDistanceScale), one));
}

// The accuracy of the rocket's moment against one matching window.
float Accuracy(rex::PPCContext& ctx, uint32_t game, uint32_t flying) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t stream = MusicStreamOf(m, game);
  float d = m.View<ScheduledRocket>(m.View<FlyingRocket>(flying)->scheduled)->dueTime;
  if (m.Read<uint8_t>(SetupAddress() + kSetupMusicEffectOn) != 0) {
    const float ls = MusicLoopStartSeconds(ctx, stream);
    const float t = GameView(m, game)->songPosition;
    const float len = MusicLoopLengthSeconds(ctx, stream);
    // While the song is inside its loop, a due time close to or past the loop's end is moved back
    // by one loop length, to compare it with presses made after the wrap. With a loop from 10 to
    // 30 seconds and a margin of 0.5, a due time of 29.8 at song position 10.1 becomes 9.8.
    if (t > ls && t < len + ls &&
        d > (len + MusicLoopStartSeconds(ctx, stream)) - image::Read(m, image::kLoopCopyMargin)) {
      d = d - MusicLoopLengthSeconds(ctx, stream);
    }
  }
  const float s = m.Read<float>(image::Read(image::kPressWindowStart));
  const float e = m.Read<float>(image::Read(image::kPressWindowEnd));
  // The point of the press window nearest to the due time; a due time inside the window is its own
  // nearest point and so grades as one.
  const float t = d < s ? s : d > e ? e : d;
  const float w = image::Read(m, image::kFlightTime) * image::Read(m, image::kPlayHalf);
  const float one = One(m);
  // Accuracy falls in a straight line with the gap. For a window of 4.00 to 4.02, a due time of
  // 3.92 and w of 0.2, the gap is 0.08 and the accuracy 1 - 0.4 = 0.6.
  float a = one - std::fabs(d - t) / w;
  if (a < Rest(m)) {
    DebugTextFloat(ctx, image::kAccuracyOutOfRange, a);
    // A result just under the rest value is raised to it. One below the retry floor is too far off
    // for a late press, so the due time is tried again one loop earlier.
    if (!(a < image::Read(m, image::kJudgeRetryFloor))) {
      a = Rest(m);
    } else {
      const float earlier = d - MusicLoopLengthSeconds(ctx, stream);
      a = one - std::fabs(earlier - t) / w;
    }
  }
  if (a > one) {
    DebugTextFloat(ctx, image::kAccuracyOutOfRange, a);
    a = one;
  }
  // This comes last so that it overrides the timing: in variant 3 a rocket with launch state 0
  // gets full accuracy however far off the press was.
  if (SetupView(m)->singlePlayerVariant == 3 && m.View<FlyingRocket>(flying)->launchState == 0) a = one;
  return a;
}

bool Matches(const rex::Memory& m, uint32_t window, uint32_t flying) {
  const FlightWindow* w = m.View<FlightWindow>(window);
  const FlyingRocket* r = m.View<FlyingRocket>(flying);
  // The window's playerMatch is compared with the rocket's phase, and phase 1 fits any window.
  // Button value and flight state must be equal in either case.
  return (w->playerMatch == int32_t(r->phase) || r->phase == 1) && w->buttonValue == int32_t(r->noteValue) &&
         w->flightState == int32_t(r->launchState);
}

// Lower, Raise and UpdatePlayerSpeed write speedValue only through here. With a full mark of 1,
// raising 0.95 by 0.1 stores 1.
void SetSpeed(rex::PPCContext& ctx, uint32_t slot, float value) {
  const rex::Memory& m = *ctx.memory;
  if (value < Rest(m)) value = Rest(m);
  const float full = image::Read(m, image::kVariant3SpeedValue);
  if (value > full) value = full;
  m.View<PlayerSlot>(slot)->speedValue = value;
}

// Computes the slot's address without a table call or a range check, so the low 16 bits must name
// an existing slot; 0x10001 selects slot 1.
uint32_t SpeedSlot(uint32_t player) {
  return SetupAddress() + offsetof(GameSetup, slots) + sizeof(PlayerSlot) * (player & 0xFFFFu);
}

}  // namespace

// The nodes and the player come from `rocket`, but Accuracy takes the due time from the scheduled
// record that `flying` points to, so the two arguments must belong together.
void JudgeHit(rex::PPCContext& ctx, uint32_t rocket, uint32_t flying) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t game = image::Read(image::kGame);
  uint32_t node = m.View<ScheduledRocket>(rocket)->nodes;
  if (node == 0) return;
  const int32_t p = m.View<ScheduledRocket>(rocket)->player;
  // The per-player records hold two players; a note of another player
  // would write past them, so it is not judged.
  if (p != 0 && p != 1) return;
  for (; node != 0; node = m.View<PlayNode>(node)->next) {
    // The type is tested first because Matches reads the node as a FlightWindow, which holds only
    // for type 1.
    if (rex::CallVirtual<uint32_t>(ctx, node, kNodeGetTypeSlot) != 1 || !Matches(m, node, flying)) continue;
    const float a = Accuracy(ctx, game, flying);
    // Stored before the actions run, one float per player. When several windows match, the last
    // one's accuracy remains.
    m.Write<float>(image::Read(image::kLastHitAccuracy) + 4 * uint32_t(p), a);
    // The link to the next action is read after the current one has run, so an action must not
    // free itself.
    for (uint32_t action = m.View<FlightWindow>(node)->firstChild; action != 0;
         action = m.View<PlayNode>(action)->next) {
      // Types other than 0 and 3 to 9 are passed over, and the walk goes on with the next action.
      switch (rex::CallVirtual<uint32_t>(ctx, action, kNodeGetTypeSlot)) {
        case 0: RunBurst(ctx, game, action, flying, p, a); break;
        case 3: RunScore(ctx, p, a); break;
        case 4: RunHitStats(ctx, game, action, flying, p, a); break;
        case 5: RunMissStats(ctx, game, p); break;
        case 6: ApplySpeedAction(ctx, action, m.View<FlyingRocket>(flying)->launchState == 0, uint32_t(p) & 0xFFFFu, a); break;
        case 7: PlayHitSoundAction(ctx, action, uint32_t(p), a); break;
        case 8: ApplyZoomAction(ctx, action); break;
        case 9: ApplyLevelAction(ctx, action, LevelWeight(m, game, flying, a), Rest(m)); break;
        default: break;
      }
    }
  }
}

void LowerPlayerSpeed(rex::PPCContext& ctx, uint32_t player, float amount) {
  const uint32_t slot = SpeedSlot(player);
  SetSpeed(ctx, slot, ctx.memory->View<PlayerSlot>(slot)->speedValue - amount);
}

void RaisePlayerSpeed(rex::PPCContext& ctx, uint32_t player, float amount) {
  const uint32_t slot = SpeedSlot(player);
  SetSpeed(ctx, slot, ctx.memory->View<PlayerSlot>(slot)->speedValue + amount);
}

void UpdatePlayerSpeed(rex::PPCContext& ctx, uint32_t slot) {
  const rex::Memory& m = *ctx.memory;
  static constexpr const image::Float* kSteps[] = {&image::kLevelSpeedStep0, &image::kLevelSpeedStep1,
                                                  &image::kLevelSpeedStep2};
  // Levels 0 to 2 use the named steps. Another level is read from memory relative to the first
  // step, 4 bytes per level: level 5 reads 20 bytes past it, and level -1 wraps to 4 bytes before
  // it.
  const int32_t level = SetupView(m)->level;
  const float step = level >= 0 && level < 3 ? image::Read(m, *kSteps[level])
                                             : m.Read<float>(image::kLevelSpeedStep0.address + 4u * uint32_t(level));
  PlayerSlot* s = m.View<PlayerSlot>(slot);
  // A slot without the option loses one step of speed, held at the rest value. With the option,
  // optionValue moves by step times factor instead, and no clamp is applied here.
  if (s->option == 0) {
    SetSpeed(ctx, slot, s->speedValue - step);
  } else {
    s->optionValue = std::fma(step, image::Read(m, image::kOptionStepFactor), float(s->optionValue));
  }
}

}  // namespace zt::guest::gameplay

namespace zt::guest::gameplay {

void RegisterHitJudgingFunctions(rex::FunctionTable& table) {
  // PickFirework calls this same entry, so both must keep using one constant.
  RegisterEntry<&PickUnlockedFirework>(table, image::kPickUnlockedFireworkEntry);
}

}  // namespace zt::guest::gameplay
