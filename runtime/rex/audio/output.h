#pragma once
// The host audio output: master frames of the console's audio engine (six
// planar channels of 256 big-endian floats in console memory) are folded
// down to stereo, scaled by the output gain, clamped and queued; a device
// takes one frame at a time from the queue. The queue holds Q frames
// (audio_maxqframes: 8 when 0 or less, else 4..64); the producer keeps it
// full, so a frame submitted now is heard Q frames later.
//
// Devices: SDL2 (the system's default or a named one) and a null device
// paced by the runtime clock (under the frame step clock, by the presents).
// Either can capture exactly what it is handed (underrun silence included)
// to a 48 kHz stereo 32-bit float WAV file.
// In manual mode (tests) no thread runs: PullFrame plays one device frame.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "runtime/rex/audio/spsc_ring.h"

namespace rex {
class Memory;
class Clock;
}  // namespace rex

namespace rex::audio {

inline constexpr uint32_t kSampleRate = 48000;
inline constexpr uint32_t kFrameSamples = 256;
inline constexpr uint32_t kMasterChannels = 6;  // L, R, C, LFE, Ls, Rs
inline constexpr uint32_t kMasterFrameBytes = kMasterChannels * kFrameSamples * 4;
using StereoFrame = std::array<float, kFrameSamples * 2>;  // interleaved L, R

// The queue length in frames for an audio_maxqframes value.
uint32_t QueueFramesFor(int32_t maxqframes);

// L = L + 0.7071 C + 0.7071 Ls, R = R + 0.7071 C + 0.7071 Rs (LFE left
// out), times `gain`, clamped to -1..1. `planar` holds six channels of 256
// host floats.
void FoldDown(const float* planar, float gain, StereoFrame& out);

// A 48 kHz stereo float WAV file written as it goes; the header's counts
// are brought up to date by UpdateHeader and on Close.
class WavWriter {
 public:
  ~WavWriter();
  bool Open(const std::filesystem::path& path, std::string* error);
  bool is_open() const { return file_ != nullptr; }
  void Write(const StereoFrame& frame);
  void UpdateHeader();
  void Close();
  uint64_t frames() const { return frames_; }

 private:
  std::FILE* file_ = nullptr;
  uint64_t frames_ = 0;
};

class Output;

// A sound device: it calls Output::TakeFrame for each frame it plays.
class Device {
 public:
  virtual ~Device() = default;
  virtual const char* name() const = 0;
  virtual void Stop() = 0;
};

struct OutputOptions {
  uint32_t queue_frames = 8;
  bool manual = false;            // no threads: PullFrame plays a frame
  std::string device;             // "" = the system's default, "null"
  std::filesystem::path capture;  // empty = no capture
  const Clock* clock = nullptr;   // the null device's pace; null = the runtime clock
};

class Output {
 public:
  explicit Output(OutputOptions options);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Opens the device and the capture file. With the default device and
  // none available it falls back to the null output and logs so.
  void Start();
  void Stop();

  const OutputOptions& options() const { return options_; }
  uint32_t queue_frames() const { return options_.queue_frames; }
  const char* device_name() const;

  // Producer side (the render thread). SubmitFrame reads the master frame
  // at `frame_address`; false when the queue is full (the frame is
  // dropped, which the producer avoids by waiting for space first).
  bool SubmitFrame(const Memory& memory, uint32_t frame_address);
  bool SubmitPlanar(const float* planar);
  bool full() const { return queue_.full(); }
  size_t queued() const { return queue_.size(); }
  // Waits until the device has taken a frame since the last call, or
  // `Wake` is called; returns at once when the queue has room.
  void WaitForRoom();
  void Wake();

  // Device side, wait-free: the next queued frame, or silence and an
  // underrun when the queue is empty. Also hands the frame to the capture.
  void TakeFrame(StereoFrame& out);
  uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
  uint64_t frames_played() const { return played_.load(std::memory_order_relaxed); }

  // Manual mode: `refill` is run before and after each pulled frame to
  // keep the queue full (the engine renders inline).
  void set_refill(std::function<void()> refill) { refill_ = std::move(refill); }
  // Manual mode: plays one frame of the null device; `out` gets it.
  void PullFrame(StereoFrame* out = nullptr);

  // Frames written to the capture file so far.
  uint64_t captured_frames() const;

 private:
  void CaptureLoop();
  void DrainCapture();

  OutputOptions options_;
  SpscRing<StereoFrame> queue_;
  SpscRing<StereoFrame> capture_ring_;
  std::atomic<uint64_t> underruns_{0};
  std::atomic<uint64_t> played_{0};
  std::atomic<uint64_t> capture_dropped_{0};
  std::atomic<uint32_t> taken_{0};
  std::atomic<bool> room_wanted_{false};  // the producer waits in WaitForRoom
  // The producer's wait for room. Not an atomic wait: the C++ library that
  // the Windows build links implements that with a check outside its lock,
  // so a frame taken between the two is never seen and the wait lasts for
  // ever.
  std::mutex room_mutex_;
  std::condition_variable room_cv_;
  std::unique_ptr<Device> device_;
  std::function<void()> refill_;
  mutable std::mutex capture_mutex_;
  WavWriter capture_;
  bool capturing_ = false;
  std::atomic<bool> stop_{false};
  std::thread capture_thread_;
  bool started_ = false;
};

// Makes the SDL2 device named `name` ("" = the default); null with `error`
// set when none opens. The SDL dummy driver serves tests.
std::unique_ptr<Device> OpenSdlDevice(Output& output, const std::string& name, std::string* error);
// The null device: a thread that takes a frame each 256/48000 s of `clock`.
std::unique_ptr<Device> OpenNullDevice(Output& output, const Clock* clock);
// The null device under the frame step clock (rex/present_limit): at each
// present it plays the frames the clock's new time calls for, waiting for
// the engine to render each, and waits for the queue to be full again.
// Output::Start opens it in place of the null device while that clock is
// set.
std::unique_ptr<Device> OpenSteppedNullDevice(Output& output, const Clock* clock);

}  // namespace rex::audio
