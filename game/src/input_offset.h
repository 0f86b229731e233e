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

// One successful pad read's real buttons for controller `index` (0 to 3),
// the source of the LB/RB steps.
void NoteShoulderButtons(uint32_t index, uint16_t buttons);

// The pending LB/RB steps: negative for LB (slower), positive for RB
// (faster), 0 when there is nothing to take.
int32_t TakeShoulderSteps();

}  // namespace ztr
