#pragma once
// A console with the audio engine in manual mode over the null output:
// helpers lay voice records, PCM data and output descriptions in console
// memory and pull device frames.
#include <cstdint>
#include <vector>

#include "console/audio/audio.h"
#include "console/audio/engine.h"
#include "runtime/rex/audio/output.h"
#include "tests/console/console_fixture.h"

namespace zt::console::testing {

class AudioTest : public ConsoleTest {
 public:
  audio::Engine& engine() { return platform().audio(); }

  // Manual mode with a queue of `queue_frames` and an optional capture file.
  void StartEngine(uint32_t queue_frames = 4, std::string capture = {}) {
    rex::audio::OutputOptions options;
    options.manual = true;
    options.device = "null";
    options.queue_frames = queue_frames;
    options.capture = capture;
    engine().Start(memory, functions, options);
  }

  // A voice initialisation record.
  uint32_t VoiceRecord(uint32_t kind, uint32_t channels, uint32_t rate, uint32_t chain = 0, uint32_t outputs = 0,
                       float highest = 0.0f) {
    uint32_t r = Block(80);
    memory.Write<uint8_t>(r, uint8_t(kind));
    memory.Write<uint8_t>(r + 4, uint8_t(channels));
    memory.Write<uint32_t>(r + 8, rate);
    memory.Write<float>(r + 60, highest);
    memory.Write<uint32_t>(r + 68, chain);
    memory.Write<uint32_t>(r + 72, outputs);
    return r;
  }

  uint32_t CreatePcmVoice(uint32_t channels, uint32_t rate, uint32_t chain = 0, uint32_t outputs = 0,
                          float highest = 0.0f) {
    uint32_t out = Block(4);
    EXPECT_EQ(AudCreateVoiceLocked(ctx, VoiceRecord(audio::kKindPcm, channels, rate, chain, outputs, highest), out),
              0u);
    return memory.Read<uint32_t>(out);
  }

  // Interleaved 16-bit samples as big-endian data in physical memory.
  uint32_t Pcm(const std::vector<int16_t>& samples) {
    uint32_t a = memory.physical().Allocate(uint32_t(samples.size() * 2 + 2));
    for (size_t i = 0; i < samples.size(); ++i) memory.Write<int16_t>(a + uint32_t(2 * i), samples[i]);
    return a;
  }

  // Queues a buffer through the 32-byte descriptor.
  uint32_t Submit(uint32_t voice, uint32_t data, uint32_t bytes, int32_t loops = 0, uint32_t loop_begin = 0,
                  uint32_t loop_end = 0, uint32_t play_begin = 0) {
    uint32_t d = Block(32);
    uint32_t words[8] = {data, bytes, uint32_t(loops), loop_begin, loop_end, play_begin, 0, 0};
    for (uint32_t i = 0; i < 8; ++i) memory.Write<uint32_t>(d + 4 * i, words[i]);
    return AudVoiceSubmitBufferLocked(ctx, voice, d, 1);
  }

  uint32_t Played(uint32_t voice) {
    uint32_t r = Block(16);
    EXPECT_EQ(AudVoiceQueryLocked(ctx, voice, r), 0u);
    return memory.Read<uint32_t>(r);
  }
  uint32_t State(uint32_t voice) {
    uint32_t r = Block(16);
    EXPECT_EQ(AudVoiceGetStateLocked(ctx, voice, r), 0u);
    return memory.Read<uint8_t>(r);
  }

  // Renders one step outside the device's pace.
  void Step() { engine().RenderStep(*engine().render_context()); }

  rex::audio::StereoFrame Pull() {
    rex::audio::StereoFrame f;
    engine().PullDeviceFrame(&f);
    return f;
  }
  // The left channel of the next `frames` device frames.
  std::vector<float> PullLeft(uint32_t frames) {
    std::vector<float> left;
    for (uint32_t i = 0; i < frames; ++i) {
      auto f = Pull();
      for (uint32_t j = 0; j < rex::audio::kFrameSamples; ++j) left.push_back(f[2 * j]);
    }
    return left;
  }

  // An output description to `destination` with routes {in, out, level}.
  struct RouteSpec {
    uint8_t in, out;
    float level;
  };
  uint32_t Outputs(uint32_t destination, const std::vector<RouteSpec>& routes) {
    uint32_t desc = Block(8), entry = Block(8), map = Block(8), table = Block(uint32_t(8 * routes.size() + 8));
    memory.Write<uint8_t>(desc, 1);
    memory.Write<uint32_t>(desc + 4, entry);
    memory.Write<uint32_t>(entry, destination);
    memory.Write<uint32_t>(entry + 4, routes.empty() ? 0 : map);
    memory.Write<uint8_t>(map, uint8_t(routes.size()));
    memory.Write<uint32_t>(map + 4, table);
    for (size_t i = 0; i < routes.size(); ++i) {
      memory.Write<uint8_t>(table + uint32_t(8 * i), routes[i].in);
      memory.Write<uint8_t>(table + uint32_t(8 * i + 1), routes[i].out);
      memory.Write<float>(table + uint32_t(8 * i + 4), routes[i].level);
    }
    return desc;
  }

  uint32_t CreateSubmix(uint32_t channels, uint32_t chain = 0, uint32_t outputs = 0) {
    uint32_t d = Block(28), out = Block(4);
    memory.Write<uint8_t>(d + 1, uint8_t(channels));
    memory.Write<uint32_t>(d + 4, 48000);
    memory.Write<uint32_t>(d + 12, chain);
    memory.Write<uint32_t>(d + 16, outputs);
    EXPECT_EQ(AudCreateEngineObjectLocked(ctx, d, out), 0u);
    return memory.Read<uint32_t>(out);
  }
};

}  // namespace zt::console::testing
