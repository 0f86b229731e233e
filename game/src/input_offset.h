#pragma once
// Precise input timing: controller polling with press stamps, the play
// frames' time records, and the judging of presses by their stamps.
#include <cstdint>

namespace ztr {

// The steady clock in seconds.
double SteadyNowSeconds();

// The host's audio lag in seconds.
double InputAudioLagSeconds();

// The current song time estimated from the latest play frame; false when
// there is no usable frame record.
bool SongTimeNow(double* song_time);

// The pending LB/RB steps: negative for LB (slower), positive for RB
// (faster), 0 when there is nothing to take.
int32_t TakeShoulderSteps();

}  // namespace ztr
