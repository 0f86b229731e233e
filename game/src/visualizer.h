#pragma once
// The visualizer fed by the PC's sound: the game's request for the system
// music player's output starts a loopback capture instead, whose sound is
// evened out in level and handed to the game's music-output callback in
// chunks of 256 stereo frames from the frame tick.
#include <cstddef>
#include <cstdint>

namespace ztr {

// The level rule's state, carried from chunk to chunk.
struct VisualizerLevel {
  float loudest = 0.0f;  // since the last statistics line
  float envelope = 0.0f;
  float average_rms = 0.0f;
  float last_gain = 1.0f;
};

// The sensitivity row in force for a `visualizer_sensitivity` value.
struct VisualizerSensitivityRow {
  float interval_divisor;
  float level_multiplier;
  float beat_exponent;
};
VisualizerSensitivityRow SensitivityRow(double sensitivity);

// Evens out one chunk of 512 values in place: the envelope's gain times the
// beat factor of exponent `p`, each value clamped to -1..1.
void ApplyLevelRule(VisualizerLevel& level, float p, float* chunk);

// 0 not listening, 1 listening with the game left out, 2 with it included.
int VisualizerCaptureStatus();
// The close's step for this module: a capture under way stops and its
// thread is joined.
void StopVisualizerCapture();

namespace internal {
// Stops a capture and forgets every saved value (tests).
void ResetVisualizer();
// Values waiting in the sample queue (tests).
size_t VisualizerQueuedValues();
}  // namespace internal

}  // namespace ztr
