#pragma once
// The visualizer mode: its set-up at mode entry, the controller it follows
// and the loudness statistics of the music that drive its launcher.
#include <cstddef>
#include <cstdint>

#include "game/guest/core/game.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::scene {

// The visualizer's counters and music statistics (Game +77532..+77583).
struct VisualizerStats {
  rex::be<int32_t> loudnessFrameCounter;  // +77532: frames in the 23-frame window
  rex::be<int32_t> quietFrameCounter;     // +77536: frames in the 100-frame window
  rex::be<int32_t> patternFrameCounter;   // +77540
  rex::be<float> unused77544;
  rex::be<float> loudnessSum;             // +77548
  rex::be<float> bigBurstThreshold;       // +77552
  rex::be<float> bigBurstFactor;          // +77556
  rex::be<float> loudnessLevel;           // +77560
  rex::be<float> unused77564;
  rex::be<float> quietEnergySum;          // +77568
  uint8_t spectrumReady;                  // +77572
  uint8_t pad[3];
  rex::be<uint32_t> activeController;     // +77576: 0..3
  rex::be<float> averageLoudness;         // +77580
};
static_assert(sizeof(VisualizerStats) == 52);
static_assert(core::kGameVisualizerStats == 77532);
static_assert(core::kGameVisualizerStats + offsetof(VisualizerStats, spectrumReady) ==
              offsetof(core::Game, spectrum) + offsetof(core::SpectrumRecord, spectrumReady));
using core::kGameVisualizerRollInput;
using core::kGameVisualizerStats;
using core::kGameVisualizerTime;
using core::kGameVisualizerZoom;

// The visualizer's path (Game.songPaths[3]) and, in the update's stack
// frame, the look-at point the eye hook reads (r1 + 112).
inline constexpr uint32_t kVisualizerPathIndex = 3;
inline constexpr uint32_t kVisualizerLookAtOffset = 112;

// The highest controller with a press of any control this frame, else
// `current`.
uint32_t FindActiveController(rex::PPCContext& ctx, uint32_t game, uint32_t current);
// Every 100 frames: a quiet stretch redraws the launch patterns.
void QuietPatternReset(rex::PPCContext& ctx, uint32_t game, float energy);
// Every 23 frames: the average loudness and the level the big burst uses.
void UpdateLoudnessWindow(rex::PPCContext& ctx, uint32_t game, float energy);
// Counts a frame of the pattern window; every `period` frames the launch
// patterns are drawn anew. A period of 0 never draws them (logged once per
// visualizer entry).
void AdvancePatternCounter(rex::PPCContext& ctx, uint32_t game, int32_t period);
// VisualizerUpdate (declared with the scene's services) reaches these
// through the table: the default eye hook, the control queries, the
// launcher and the camera steps.
void RegisterVisualizerFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::scene
