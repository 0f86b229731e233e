#pragma once
// The gain applied to the host's audio output (1 = unchanged).
namespace rex::audio {

void SetOutputGain(float gain);
// The gain last set; 1 until one is.
float GetOutputGain();

}  // namespace rex::audio
