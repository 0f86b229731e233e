#pragma once
// What the pieces of the audio engine share: a voice as the game side and
// the render side see it, its effects, and the commands from one side to
// the other.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "console/audio/engine.h"
#include "console/audio/resampler.h"

namespace zt::console::audio {
namespace detail {

struct Route {
  uint8_t in = 0;
  uint8_t out = 0;
  float level = 1.0f;
};

struct PlayBuffer {
  BufferInfo info;
  const uint8_t* host = nullptr;
  uint32_t pos = 0;
  int32_t loops_left = 0;
};

}  // namespace detail

struct Effect {
  uint8_t id = 0;
  uint32_t instance = 0;
  std::atomic<bool> enabled{true};
  std::atomic<bool> faulted{false};
};

struct Voice {
  // Fixed at creation.
  uint32_t handle = 0;
  bool object = false;
  uint32_t kind = kKindPcm;
  uint32_t channels = 1;
  uint32_t rate = kMixRate;
  double highest_ratio = 4.0;
  // Null: the master. The render side lets go of a released one.
  std::shared_ptr<Voice> destination;
  uint32_t destination_handle = 0;    // fixed at creation
  bool destination_released = false;  // render side: sends nothing
  std::vector<detail::Route> routes;
  std::vector<std::unique_ptr<Effect>> chain;
  std::shared_ptr<XmaSource> xma;  // XMA voices: their decoded frames
  uint32_t block = 0;
  uint32_t allocator = 0;
  uint32_t processing_record = 0;
  uint32_t processing_data = 0;

  // Game side to render side.
  std::atomic<float> volume{1.0f};
  std::atomic<float> pitch{0.0f};

  // Game side, under the critical section.
  std::vector<BufferInfo> submitted;
  bool shadow_running = false;
  bool shadow_pending = false;
  uint64_t pushed = 0;

  // Render side.
  std::deque<detail::PlayBuffer> buffers;
  bool started = false;
  bool paused = false;
  SourceStep step;
  bool step_set = false;
  uint32_t pitch_bits = 0;
  float gain = 1.0f;
  SourcePosition pos;
  // The four source frames around the position, by sequence index + 1;
  // frames from `avail` on are not (yet) real and read as zero.
  float window[4][kMaxChannels] = {};
  uint64_t avail = 1;
  uint64_t filled = 0;
  float accum[kMaxChannels][kStepFrames] = {};

  // Render side to game side.
  std::atomic<uint64_t> applied{0};
  std::atomic<uint64_t> played{0};
  std::atomic<uint32_t> state{0};
  std::atomic<bool> retired{false};
};

struct Engine::Command {
  enum Op : uint8_t { kAdd, kSubmit, kStart, kPause, kRelease } op = kAdd;
  std::shared_ptr<Voice> voice;
  BufferInfo buffer;
  const uint8_t* host = nullptr;
  uint64_t seq = 0;

  static Command Of(Op op, std::shared_ptr<Voice> voice) {
    Command c;
    c.op = op;
    c.voice = std::move(voice);
    return c;
  }
};

}  // namespace zt::console::audio
