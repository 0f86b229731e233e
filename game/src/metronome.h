#pragma once
// The metronome and the assist tick: clicks mixed sample-exact into the
// console audio frames just before they go to the host output, on a sample
// clock tied to the monotonic clock. The click sounds come from the folder
// calibration_sounds (beat.wav, subbeat.wav, tick.wav) or are built in.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace rex {
struct PPCContext;
}

namespace ztr {

// Queues the tick sound to start `lead` seconds after now on the sample
// clock, at `volume` (clamped to 0.1..8). Nothing is queued before the
// first rendered frame, for a start already rendered, or while more than
// 64 clicks wait.
void ScheduleAssistTick(double lead, double volume);

// "ztvx.metro.start" (beat interval in ms; "sound,count-in,group,lead"),
// "ztvx.metro.stop" and "ztvx.metro.pos"; any other command answers empty.
std::string MetronomeCommand(std::string_view command, std::string_view first, std::string_view second);

// The hook at the audio frame hand-over: r4 holds the frame's console
// address (planar channels of 256 big-endian floats).
void ZtrAudioFrameHook(rex::PPCContext& ctx, uint8_t* base);

// One rendered frame: advances the sample clock, queues the metronome's
// beats and mixes the waiting clicks into channels 0 and 1 of `frame` (host
// pointer to the big-endian samples; null: nothing is mixed or removed).
void MixTicksIntoFrame(uint8_t* frame);

// A WAV file as mono float samples at 48 kHz, at most the first 12,000;
// empty when the file cannot be used.
std::vector<float> ReadWaveFile(const std::filesystem::path& path);

namespace internal {
inline constexpr size_t kMaxSoundSamples = 12000;
struct ClickSounds {
  std::vector<float> beat;
  std::vector<float> half_beat;
  std::vector<float> tick;
};
// Loads the sounds on the first call of the run (or after a reset) and
// gives them.
const ClickSounds& LoadClickSounds();
// The built-in click for a missing sound.
std::vector<float> BuiltInClick(size_t samples, double frequency, double amplitude);
// Clicks waiting to be mixed.
size_t PendingTickCount();
// Now on the sample clock.
double SampleClockNow();
// Puts the module back as at process start: no clock, no metronome, no
// clicks, sounds not loaded.
void ResetMetronomeState();
}  // namespace internal

}  // namespace ztr
