#pragma once
// The visualizer's own fireworks: eight groups of spectrum bands, each with
// a burst kind and colour, five of which launch a burst when their level
// jumps above its recent average and near its peak; and a big model-shaped
// burst on a loud moment, at most once in 361 frames.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::scene {

// One group of spectrum bands (44 bytes).
struct BandGroup {
  rex::be<int32_t> colourIndex;        // +0: even, 0..14, into BurstColourTable
  rex::be<int32_t> burstKind;          // +4: 2..12
  rex::be<int32_t> colourIndexB;       // +8
  rex::be<float> threshold;            // +12: sensitivity x averageLevel
  rex::be<float> sensitivity;          // +16
  rex::be<float> peakLevel;            // +20
  rex::be<int32_t> minInterval;        // +24
  rex::be<int32_t> framesSinceLaunch;  // +28
  rex::be<float> levelSum;             // +32: over the current 23-frame window
  rex::be<float> averageLevel;         // +36
  rex::be<float> currentLevel;         // +40: this frame
};
static_assert(sizeof(BandGroup) == 44);

inline constexpr uint32_t kBandGroups = 8;

// The launcher's state at its fixed address (372 bytes).
struct VisualizerLaunchState {
  BandGroup groups[kBandGroups];      // +0
  rex::be<float> pointZ;              // +352
  rex::be<float> pointX;              // +356
  rex::be<int32_t> bigBurstCounter;   // +360: frames since the last big burst
  rex::be<uint32_t> startGuard;       // +364: bit 0 once the counter has its start value
  rex::be<int32_t> levelWindowCounter;  // +368
};
static_assert(sizeof(VisualizerLaunchState) == 372);
static_assert(offsetof(VisualizerLaunchState, bigBurstCounter) == 360);

// Draws every group's kind and colour and resets its levels; stores the
// launcher's point in the game object.
void LaunchPatternsInit(rex::PPCContext& ctx, uint32_t game);
// Adds this frame's bands to the window sums; at the 23rd frame the window
// averages (quiet presets when averageLoudness is low). The new counter.
int32_t AccumulateBandLevels(rex::PPCContext& ctx, uint32_t bands, int32_t counter, float average_loudness);
void MeasureBandLevels(rex::PPCContext& ctx, uint32_t bands);
void TrackBandPeaks(rex::PPCContext& ctx);
// One launch slot: the level and interval tests, the burst's place around
// the path point (camera record 0 moves there) and the burst.
void FireBandGroup(rex::PPCContext& ctx, uint32_t game, uint32_t group, uint32_t rocket, float height,
                   float min_intensity);
// Once per frame: bands is the frame's 128 spectrum values, anchor three
// floats.
void VisualizerLauncher(rex::PPCContext& ctx, uint32_t game, uint32_t bands, uint32_t anchor,
                        float average_loudness);
void LaunchBigBurst(rex::PPCContext& ctx, float level, float big_threshold, uint32_t anchor);

}  // namespace zt::guest::scene
