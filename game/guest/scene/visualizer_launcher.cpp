/*
 * Picks and launches the visualizer's bursts from the music's spectrum. VisualizerLauncher runs a
 * fixed chain each frame: window sums, current levels, peaks, thresholds, then FireBandGroup for
 * five of the eight groups, with the results passed along in the launch state in guest memory.
 * LaunchPatternsInit has to fill that state first, since it sets the sensitivities, intervals and
 * start averages. LaunchBigBurst stands beside this chain with its own counter and start guard,
 * which LaunchPatternsInit leaves alone.
 */
#include "game/guest/scene/visualizer_launcher.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "console/crt/runtime_library.h"
#include "game/guest/core/game.h"
#include "game/guest/core/game_setup.h"
#include "game/guest/core/guest_call.h"
#include "runtime/rex/ppc/call.h"
#include "game/guest/fireworks/burst_dispatch.h"
#include "game/guest/fireworks/firework_settings.h"
#include "game/guest/fireworks/flying_rocket.h"
#include "game/guest/gameplay/scores.h"
#include "game/guest/image_data.h"
#include "game/guest/scene/math.h"
#include "game/guest/scene/song_paths.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::scene {
namespace {

using fireworks::FlyingRocket;

// Bands summed per group, first and last (inclusive): into the window sums
// and into the frame's level. Group 5 measures on the bands of its window,
// so that its level meets a threshold of the same bands.
struct BandRange {
  int first, last;
};
// Group 3 sums 9 bands here but 10 in kLevelBands, and group 7 sums 15 here but 20 there; the
// other groups use the same bands in both tables.
constexpr BandRange kWindowBands[kBandGroups] = {{1, 1},   {2, 3},   {4, 8},   {12, 20},
                                                 {21, 28}, {31, 44}, {47, 57}, {65, 79}};
constexpr BandRange kLevelBands[kBandGroups] = {{1, 1},   {2, 3},   {4, 8},   {11, 20},
                                                {21, 28}, {31, 44}, {47, 57}, {60, 79}};

// The average is the window sum times kWindowScale, which is read from the image, so a change to
// this count alone shifts every measured average.
constexpr int32_t kWindowFrames = 23;
// Serves both as the counter's start value and as the limit it must exceed.
constexpr int32_t kBigBurstInterval = 360;
constexpr uint32_t kBigBurstShapePoints = 150;
constexpr uint32_t kBigBurstRecord = 9;
constexpr uint32_t kBigBurstSection = 3;  // the fourth section of the record

// The references name places in the image; the values themselves are read anew for each launch
// attempt. Groups 2, 4 and 6 have no slot: they are measured but launch nothing.
struct LaunchSlot {
  uint32_t group;
  const image::Float& height;
  const image::Float& minIntensity;
};
constexpr LaunchSlot kSlots[] = {
    {0, image::kLaunchHeight0, image::kMinIntensity0}, {1, image::kLaunchHeight1, image::kMinIntensity1},
    {3, image::kLaunchHeight2, image::kMinIntensity2}, {5, image::kLaunchHeight3, image::kMinIntensity3},
    {7, image::kLaunchHeight4, image::kMinIntensity4},
};

VisualizerLaunchState* State(const rex::Memory& m) {
  return m.View<VisualizerLaunchState>(image::Read(image::kVisualizerLaunchState));
}

float K(const rex::Memory& m, const image::Float& value) { return image::Read(m, value); }

double QuietLevel(const rex::Memory& m) {
  const uint64_t bits = uint64_t(image::Read(m, image::kQuietLevelHigh)) << 32 | image::Read(m, image::kQuietLevelLow);
  return std::bit_cast<double>(bits);
}

// An empty range returns start unchanged, which MeasureBandLevels relies on for its single-band
// group.
float SumBands(const rex::Memory& m, uint32_t bands, BandRange r, float start) {
  float sum = start;
  for (int b = r.first; b <= r.last; ++b) sum = sum + m.Read<float>(bands + 4 * uint32_t(b));
  return sum;
}

// A cleared rocket record with the fields a burst without a rocket needs.
void FillTemplate(rex::Memory& m, uint32_t rocket, const float position[3]) {
  FlyingRocket* r = m.View<FlyingRocket>(rocket);
  const float zero = K(m, image::kConstZero);
  Store(r->position, {position[0], position[1], position[2]});
  Store(r->velocity, {zero, zero, zero});
  Store(r->acceleration, {zero, zero, zero});
  r->noteValue = 0;
  r->noteValueCopy = 0;
}

// Even values only, so that index and index + 1 form a colour pair: a draw of 13 gives 5, then the
// pair 10 and 11.
int32_t RandomColourIndex(rex::PPCContext& ctx) { return 2 * (console::CrtRand(ctx) % 8); }

}  // namespace

// levelWindowCounter is not reset here. A redraw in mid-window clears the sums but not the count,
// so the next averages hold only the frames left: after a redraw at count 10, 13 frames.
void LaunchPatternsInit(rex::PPCContext& ctx, uint32_t game) {
  rex::Memory& m = *ctx.memory;
  const float zero = K(m, image::kConstZero);
  for (uint32_t g = 0; g < kBandGroups; ++g) {
    const int32_t colour = RandomColourIndex(ctx);
    int32_t kind = console::CrtRand(ctx) % 11 + 2;
    // Unless this draw is a multiple of 3, kinds 5 to 9 are drawn again until another kind comes
    // up, which makes them rarer. A kind draw of 15 gives 6; a following 7 rejects it, a following
    // 9 keeps it. The number of random draws per group therefore varies.
    if (console::CrtRand(ctx) % 3 != 0) {
      while (kind >= 5 && kind <= 9) kind = console::CrtRand(ctx) % 11 + 2;
    }
    BandGroup& b = State(m)->groups[g];
    b.colourIndex = colour;
    b.burstKind = kind;
    b.colourIndexB = colour + 1;
    b.threshold = K(m, image::kStartThreshold);
    b.sensitivity = K(m, image::kLaunchK2);
    b.peakLevel = zero;
    b.minInterval = 8;
    // Equal to minInterval, and the launch test is strict: a slot's first frame after a redraw
    // cannot fire, the second can.
    b.framesSinceLaunch = 8;
    b.levelSum = zero;
    b.averageLevel = K(m, image::kStartAverage);
    b.currentLevel = zero;
  }
  VisualizerLaunchState* s = State(m);
  s->groups[0].sensitivity = K(m, image::kGroup0Sensitivity);
  for (uint32_t g : {1u, 3u, 5u, 7u}) s->groups[g].sensitivity = K(m, image::kOddSensitivity);
  const int32_t intervals[][2] = {{1, 32}, {3, 20}, {5, 16}, {7, 16}};
  for (const auto& [g, frames] : intervals) {
    s->groups[g].minInterval = frames;
    s->groups[g].framesSinceLaunch = frames;
  }
  core::Game* gm = m.View<core::Game>(game);
  gm->visualizerFloats[0] = float(s->pointX);
  gm->visualizerFloats[1] = K(m, image::kPointY);
  gm->visualizerFloats[2] = float(s->pointZ);
}

int32_t AccumulateBandLevels(rex::PPCContext& ctx, uint32_t bands, int32_t counter, float average_loudness) {
  const rex::Memory& m = *ctx.memory;
  VisualizerLaunchState* s = State(m);
  for (uint32_t g = 0; g < kBandGroups; ++g) {
    s->groups[g].levelSum = SumBands(m, bands, kWindowBands[g], s->groups[g].levelSum);
  }
  const int32_t n = counter + 1;
  // The count runs from 0 to 22 between calls: 22 becomes 23, closes the window and returns 0. The
  // caller must store the result.
  if (n % kWindowFrames != 0) return n;
  const float scale = K(m, image::kWindowScale);
  const float zero = K(m, image::kConstZero);
  for (BandGroup& b : s->groups) {
    b.averageLevel = float(b.levelSum) * scale;
    b.levelSum = zero;
  }
  // In quiet music fixed presets replace the averages just measured, so the thresholds no longer
  // follow the faint signal. The peaks restart too; otherwise they only rise until the next
  // LaunchPatternsInit.
  if (double(average_loudness) < QuietLevel(m)) {
    const image::Float* quiet[kBandGroups] = {&image::kQuietAverageA, &image::kQuietAverageB, &image::kQuietAverageC,
                                              &image::kQuietAverageA, &image::kQuietAverageA, &image::kQuietAverageA,
                                              &image::kQuietAverageA, &image::kQuietAverageB};
    for (uint32_t g = 0; g < kBandGroups; ++g) {
      s->groups[g].averageLevel = K(m, *quiet[g]);
      s->groups[g].peakLevel = zero;
    }
  }
  return 0;
}

void MeasureBandLevels(rex::PPCContext& ctx, uint32_t bands) {
  const rex::Memory& m = *ctx.memory;
  VisualizerLaunchState* s = State(m);
  for (uint32_t g = 0; g < kBandGroups; ++g) {
    const BandRange r = kLevelBands[g];
    float sum = m.Read<float>(bands + 4 * uint32_t(r.first));
    // The first band is already in sum. For group 0 the remaining range is {2, 1}, so the loop
    // adds nothing.
    sum = SumBands(m, bands, {r.first + 1, r.last}, sum);
    s->groups[g].currentLevel = sum;
  }
}

void TrackBandPeaks(rex::PPCContext& ctx) {
  for (BandGroup& b : State(*ctx.memory)->groups) {
    if (float(b.currentLevel) > float(b.peakLevel)) b.peakLevel = float(b.currentLevel);
  }
}

void FireBandGroup(rex::PPCContext& ctx, uint32_t game, uint32_t group, uint32_t rocket, float height,
                   float min_intensity) {
  rex::Memory& m = *ctx.memory;
  BandGroup* b = &State(m)->groups[group];
  const bool option = m.View<core::GameSetup>(image::Read(image::kGameSetup))->visualizerOption != 0;
  // Without the option the divisor is the same image value that group 0 has as its sensitivity, so
  // changing that value affects both.
  const float divisor = K(m, option ? image::kPeakDivisorB : image::kGroup0Sensitivity);
  const float level = b->currentLevel;
  const float threshold = b->threshold;
  // TrackBandPeaks has already run, so the peak is never below the level; a level at its own peak
  // passes the last test only through the divisor.
  if (level > threshold && int32_t(b->framesSinceLaunch) > int32_t(b->minInterval) &&
      level > float(b->peakLevel) / divisor) {
    const float zero = K(m, image::kConstZero);
    const float one = K(m, image::kConstOne);
    const float k2 = K(m, image::kLaunchK2);
    // The ratio is the excess over the threshold, split into two ranges: i1 covers zero to one, i2
    // covers one to k2. Level 30 over threshold 20 gives 0.5, so i1 is 0.5 and i2 stays at one. A
    // zero threshold gives infinity, which ends at both upper bounds.
    const float ratio = (level - threshold) / threshold;
    float i1 = ratio > one ? one : (ratio > zero ? ratio : zero);
    float i2 = ratio > k2 ? k2 : (ratio > one ? ratio : one);
    const int32_t kind = b->burstKind;
    // These two kinds ignore how far the level rose and use the upper bounds.
    if (kind == 11 || kind == 12) {
      i1 = one;
      i2 = k2;
    }
    const float rand_scale = K(m, image::kLaunchRandScale);
    float u[3];
    for (float& v : u) v = std::fma(float(console::CrtRand(ctx)) * rand_scale, k2, -one);
    const Vec3 offset{float(int32_t(image::Read(m, image::kSpreadX))) * u[0],
                      std::fma(u[1], float(int32_t(image::Read(m, image::kSpreadY))), height),
                      float(int32_t(image::Read(m, image::kSpreadZ))) * u[2]};

    const uint32_t frame = game + uint32_t(offsetof(core::Game, cameras)) + uint32_t(offsetof(core::CameraRecord, frame));
    {
      rex::StackScope point(ctx, 16);
      const float time = m.View<core::Game>(game)->visualizerTime;
      CallEntry<&EvaluatePath>(ctx, image::kEvaluatePath, point.address(),
                               game + uint32_t(offsetof(core::Game, songPaths)) + 3 * sizeof(SongPath), 0u, 1u, 0u,
                               time);
      const Vec3 p = LoadVector(m, point.address());
      // Byte 48 is the fourth row of the matrix, its translation. With the path point there, the
      // offset below is turned by the camera's axes but measured from the path, not from the eye.
      StoreVector(m, frame + 48, p);
    }
    Vec3 position = TransformPoint(LoadMatrix(m, frame), offset);
    const float min_height = K(m, image::kMinHeight);
    // The limit applies after the transform, because a tilted camera can turn a sideways offset
    // into a drop.
    if (position.y < min_height) position.y = min_height;
    FlyingRocket* r = m.View<FlyingRocket>(rocket);
    Store(r->position, position);
    b = &State(m)->groups[group];
    const int32_t colour = b->colourIndex;
    // An entry is four floats, 16 bytes: colour 10 starts at byte 160.
    const uint32_t entry = image::Read(image::kBurstColourTable) + 16 * uint32_t(colour);
    for (uint32_t lane = 0; lane < 4; ++lane) r->colourNow[lane] = m.Read<float>(entry + 4 * lane);
    // Cleared even if the intensity test below stops the burst, so a weak launch also uses up the
    // interval. The increment at the end makes it 1 in this same call; with minInterval 32 the
    // next launch is possible 33 calls later.
    b->framesSinceLaunch = 0;
    if (i1 > min_intensity) {
      CallEntry<&fireworks::SpawnBurst>(ctx, image::kSpawnBurst, rocket, kind, colour, uint32_t(colour + 1), 0u, 0u,
                                        0u, 0u, i2, i1, 0u, 0u);
    }
  }
  b = &State(m)->groups[group];
  b->framesSinceLaunch = b->framesSinceLaunch + 1;
}

void VisualizerLauncher(rex::PPCContext& ctx, uint32_t game, uint32_t bands, uint32_t anchor,
                        float average_loudness) {
  rex::Memory& m = *ctx.memory;
  rex::StackRecord<FlyingRocket> templ(ctx);
  const Vec3 a = LoadVector(m, anchor);
  const float at[3] = {a.x, a.y, a.z};
  FillTemplate(m, templ.address(), at);
  VisualizerLaunchState* s = State(m);
  s->levelWindowCounter = AccumulateBandLevels(ctx, bands, s->levelWindowCounter, average_loudness);
  MeasureBandLevels(ctx, bands);
  TrackBandPeaks(ctx);
  // Has to follow AccumulateBandLevels, so that a window closing in this frame already counts for
  // this frame's launches.
  for (BandGroup& b : State(m)->groups) b.threshold = float(b.sensitivity) * float(b.averageLevel);
  for (const LaunchSlot& slot : kSlots) {
    // FireBandGroup writes position and colour into its record, so each slot gets a fresh copy of
    // the template.
    rex::StackRecord<FlyingRocket> copy(ctx);
    std::memcpy(m.Translate(copy.address(), sizeof(FlyingRocket)), m.Translate(templ.address(), sizeof(FlyingRocket)),
                sizeof(FlyingRocket));
    FireBandGroup(ctx, game, slot.group, copy.address(), K(m, slot.height), K(m, slot.minIntensity));
  }
}

void LaunchBigBurst(rex::PPCContext& ctx, float level, float big_threshold, uint32_t anchor) {
  rex::Memory& m = *ctx.memory;
  VisualizerLaunchState* s = State(m);
  // Runs once for the life of the state. The counter starts at 360, fails the strict test in this
  // call and reaches 361 at its end, so the second call is the first that can fire.
  if ((s->startGuard & 1u) == 0) {
    s->startGuard = s->startGuard | 1u;
    s->bigBurstCounter = kBigBurstInterval;
  }
  if (level > K(m, image::kLaunchK2) * big_threshold && int32_t(s->bigBurstCounter) > kBigBurstInterval) {
    rex::StackRecord<FlyingRocket> templ(ctx);
    const Vec3 a = LoadVector(m, anchor);
    const float at[3] = {a.x, a.y + K(m, image::kBigBurstLift), a.z};
    FillTemplate(m, templ.address(), at);
    // Reset before the shape is picked: if none is found, the full wait begins again without a
    // burst.
    State(m)->bigBurstCounter = 0;
    const int32_t colour = RandomColourIndex(ctx);
    const uint32_t shape = CallEntry<&gameplay::PickUnlockedFirework>(ctx, image::kPickUnlockedFireworkEntry,
                                                                      image::Read(image::kGame), 0, 0u);
    if (shape != 0) {
      // The section is scaled on a stack copy; scaling the shared settings in place would compound
      // with each big burst.
      rex::StackRecord<fireworks::FireworkSection> section(ctx);
      std::memcpy(m.Translate(section.address(), sizeof(fireworks::FireworkSection)),
                  m.Translate(image::Read(image::kFireworkSettingsGlobal) + kBigBurstRecord * 208 +
                                  kBigBurstSection * sizeof(fireworks::FireworkSection),
                              sizeof(fireworks::FireworkSection)),
                  sizeof(fireworks::FireworkSection));
      fireworks::FireworkSection* sec = section.get();
      sec->floatParam3 = float(sec->floatParam3) * K(m, image::kBigBurstScale);
      // The first word of the shape decides: 150 keeps the section's emitter flags, 151 clears
      // them.
      if (m.Read<uint32_t>(shape) > kBigBurstShapePoints) sec->emitterFlags = 0;
      const uint32_t position = templ.address() + uint32_t(offsetof(FlyingRocket, position));
      const uint32_t velocity = templ.address() + uint32_t(offsetof(FlyingRocket, velocity));
      rex::Call<void>(ctx, image::Read(image::kBuildBurstKind16Entry), position, velocity, uint32_t(colour),
                      uint32_t(colour), section.address(), shape);
    }
  }
  s = State(m);
  // Counts calls, not time: VisualizerUpdate skips this function while the game is paused, so the
  // wait stands still as well.
  s->bigBurstCounter = s->bigBurstCounter + 1;
}

}  // namespace zt::guest::scene
