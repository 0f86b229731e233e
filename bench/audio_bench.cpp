// The audio engine's cost, each against its reference in the same run.
// One render step of 64 mono 44.1 kHz voices (every other one with a pitch
// value) routed to two submixes whose chains each hold a test effect that
// scales its block in place, against a plain loop that reads the same
// big-endian buffers, interpolates them and sums them with their gains
// into six channels; the same step with the game's pitch shift, echo and
// output analyser in the two chains instead. XMA decoding of one stereo stream through the
// engine's decoder path (the voice's source with its seek index and frame
// ring) against the same packets fed straight to libavcodec; "audio_s" is
// decoded seconds per second, the multiple of real time. The packets are
// the fixture writer's, or a player's music file named by
// ZT_BENCH_XMA_FILE.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "console/audio/audio.h"
#include "console/audio/engine.h"
#include "console/audio/xma.h"
#include "console/exports.h"
#include "console/platform.h"
#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"
#include "runtime/rex/system/kernel_state.h"
#include "tools/xma_packet_writer.h"

namespace {

using zt::console::platform;
namespace audio = zt::console::audio;

constexpr uint32_t kVoices = 64;
constexpr uint32_t kRate = 44100;
constexpr uint32_t kSourceFrames = 48000;  // about a second of mono PCM per voice
constexpr float kVoiceGain = 0.125f;
constexpr float kPitchValue = 0.25f;      // octaves, on every other voice
constexpr float kEffectGain = 0.5f;

// The test effect: a gain on the block in place.
constexpr uint32_t kQuery = 0x83F00000, kCreate = 0x83F00004, kNothing = 0x83F00008, kInfo = 0x83F0000C,
                   kProcess = 0x83F00010;
uint32_t g_vtable = 0;

uint32_t Query(rex::PPCContext& ctx, uint32_t, uint32_t size_out) {
  ctx.memory->Write<uint32_t>(size_out, 16);
  return 0;
}
uint32_t Create(rex::PPCContext& ctx, uint32_t, uint32_t allocator, uint32_t instance_out) {
  uint32_t block = rex::CallVirtual<uint32_t>(ctx, allocator, 5, 16u);
  if (block != 0) ctx.memory->Write<uint32_t>(block, g_vtable);
  ctx.memory->Write<uint32_t>(instance_out, block);
  return 0;
}
uint32_t Nothing(rex::PPCContext&, uint32_t) { return 0; }
uint32_t Info(rex::PPCContext& ctx, uint32_t, uint32_t info) {
  ctx.memory->Write<uint8_t>(info, 1);
  return 0;
}
uint32_t Process(rex::PPCContext& ctx, uint32_t, uint32_t record) {
  rex::StackScope out(ctx, 16);
  rex::Call<uint32_t>(ctx, zt::console::addr::kAudGetVoiceDetails, record, out.address());
  const uint32_t channels = (ctx.memory->Read<uint32_t>(out.address()) >> 16) & 0xFF;
  const uint32_t data = ctx.memory->Read<uint32_t>(out.address() + 8);
  auto* samples = ctx.memory->View<rex::be<float>>(data);
  for (uint32_t i = 0; i < channels * audio::kStepFrames; ++i) samples[i] = kEffectGain * float(samples[i]);
  return 0;
}

int16_t SourceSample(uint32_t i) { return int16_t(i * 37); }

// A console with the engine in manual mode over the null output, two
// stereo submixes with the test effect, and the 64 voices looping into
// them.
struct AudioConsole {
  rex::Memory memory;
  rex::FunctionTable functions;
  rex::system::KernelState kernel{memory, functions};
  rex::PPCContext ctx;

  // `game_effects`: the submixes' chains hold the game's pitch shift, echo
  // and output analyser instead of the test effect.
  explicit AudioConsole(bool game_effects = false) {
    rex::system::set_kernel_state(&kernel);
    platform().Reset();
    zt::console::RegisterConsoleFunctions(functions);
    functions.Register(kQuery, &rex::Thunk<&Query>);
    functions.Register(kCreate, &rex::Thunk<&Create>);
    functions.Register(kNothing, &rex::Thunk<&Nothing>);
    functions.Register(kInfo, &rex::Thunk<&Info>);
    functions.Register(kProcess, &rex::Thunk<&Process>);
    ctx.memory = &memory;
    ctx.functions = &functions;
    rex::UseStack(ctx, memory.stacks().Allocate(0));
    rex::audio::OutputOptions options;
    options.manual = true;
    options.device = "null";
    options.queue_frames = 4;
    platform().audio().Start(memory, functions, options);

    g_vtable = Block(32);
    const uint32_t slots[8] = {kNothing, kNothing, kInfo, kNothing, kNothing, kNothing, kProcess, kNothing};
    for (uint32_t i = 0; i < 8; ++i) memory.Write<uint32_t>(g_vtable + 4 * i, slots[i]);
    std::vector<std::pair<uint32_t, uint32_t>> callbacks = {{kQuery, kCreate}};
    if (game_effects) callbacks = GameEffects();
    const uint32_t count = uint32_t(callbacks.size());
    uint32_t types = Block(8), type = Block(12 * count);
    memory.Write<uint8_t>(types, uint8_t(count));
    memory.Write<uint32_t>(types + 4, type);
    for (uint32_t i = 0; i < count; ++i) {
      memory.Write<uint32_t>(type + 12 * i + 4, callbacks[i].first);
      memory.Write<uint32_t>(type + 12 * i + 8, callbacks[i].second);
    }
    zt::console::AudMasterCallLocked(ctx, types);
    uint32_t entries = Block(8 * count), table = Block(4 * count), chain = Block(8);
    for (uint32_t i = 0; i < count; ++i) {
      memory.Write<uint8_t>(entries + 8 * i, memory.Read<uint8_t>(type + 12 * i));
      memory.Write<uint32_t>(table + 4 * i, entries + 8 * i);
    }
    memory.Write<uint8_t>(chain, uint8_t(count));
    memory.Write<uint32_t>(chain + 4, table);

    uint32_t submix[2];
    for (uint32_t& s : submix) {
      uint32_t d = Block(28), out = Block(4);
      memory.Write<uint8_t>(d + 1, 2);
      memory.Write<uint32_t>(d + 4, 48000);
      memory.Write<uint32_t>(d + 12, chain);
      zt::console::AudCreateEngineObjectLocked(ctx, d, out);
      s = memory.Read<uint32_t>(out);
    }
    uint32_t data = memory.physical().Allocate(kSourceFrames * 2);
    for (uint32_t i = 0; i < kSourceFrames; ++i) memory.Write<int16_t>(data + 2 * i, SourceSample(i));
    for (uint32_t v = 0; v < kVoices; ++v) {
      uint32_t record = Block(80), out = Block(4), desc = Block(32);
      memory.Write<uint8_t>(record, uint8_t(audio::kKindPcm));
      memory.Write<uint8_t>(record + 4, 1);
      memory.Write<uint32_t>(record + 8, kRate);
      memory.Write<uint32_t>(record + 72, Outputs(submix[v % 2]));
      zt::console::AudCreateVoiceLocked(ctx, record, out);
      uint32_t voice = memory.Read<uint32_t>(out);
      const uint32_t words[8] = {data, kSourceFrames * 2, 0xFFFFFFFF, 0, kSourceFrames, 0, 0, 0};
      for (uint32_t i = 0; i < 8; ++i) memory.Write<uint32_t>(desc + 4 * i, words[i]);
      zt::console::AudVoiceSubmitBufferLocked(ctx, voice, desc, 1);
      zt::console::AudVoiceSetVolumeLocked(ctx, voice, kVoiceGain);
      if (v % 2 == 1) zt::console::AudVoiceSetFrequencyRatioLocked(ctx, voice, kPitchValue);
      zt::console::AudVoiceStartLocked(ctx, voice, 0);
    }
  }
  ~AudioConsole() {
    platform().Reset();
    rex::system::set_kernel_state(nullptr);
  }
  // The game's image data and functions, the Game object's two spectrum
  // arrays, and the three effects' callbacks.
  std::vector<std::pair<uint32_t, uint32_t>> GameEffects() {
    memory.Commit(rex::layout::kImageBase, 0x320000);
    zt::guest::image::CommitChosenRegion(memory);
    zt::guest::image::LayDefaults(memory);
    zt::guest::core::RegisterGuestFunctions(functions);
    auto& spectrum = memory.View<zt::guest::core::Game>(zt::guest::image::Read(zt::guest::image::kGame))->spectrum;
    spectrum.buffers[0] = Block(512);
    spectrum.buffers[1] = Block(512);
    namespace image = zt::guest::image;
    return {{image::Read(image::kEffectSlot0Query), image::Read(image::kEffectSlot0Create)},
            {image::Read(image::kEffectSlot1Query), image::Read(image::kEffectSlot1Create)},
            {image::Read(image::kEffectSlot2Query), image::Read(image::kEffectSlot2Create)}};
  }
  uint32_t Block(uint32_t size) {
    uint32_t a = memory.heap().Allocate(size);
    memory.Fill(a, 0, size);
    return a;
  }
  // Mono to both sides of `destination`.
  uint32_t Outputs(uint32_t destination) {
    uint32_t desc = Block(8), entry = Block(8), map = Block(8), routes = Block(16);
    memory.Write<uint8_t>(desc, 1);
    memory.Write<uint32_t>(desc + 4, entry);
    memory.Write<uint32_t>(entry, destination);
    memory.Write<uint32_t>(entry + 4, map);
    memory.Write<uint8_t>(map, 2);
    memory.Write<uint32_t>(map + 4, routes);
    for (uint32_t i = 0; i < 2; ++i) {
      memory.Write<uint8_t>(routes + 8 * i, 0);
      memory.Write<uint8_t>(routes + 8 * i + 1, uint8_t(i));
      memory.Write<float>(routes + 8 * i + 4, 1.0f);
    }
    return desc;
  }
};

void BM_EngineRenderStep(benchmark::State& state) {
  AudioConsole console;
  audio::Engine& engine = platform().audio();
  rex::audio::StereoFrame frame;
  for (auto _ : state) {
    engine.RenderStep(*engine.render_context());
    // The device takes the frame (a copy), so the queue never fills and
    // every step folds its frame down.
    engine.output()->TakeFrame(frame);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * audio::kStepFrames);
}
BENCHMARK(BM_EngineRenderStep)->Unit(benchmark::kMicrosecond);

// The same step with the game's three effects in both submixes' chains;
// less the step above, their cost for two blocks (two instances of each).
void BM_EngineRenderStepGameEffects(benchmark::State& state) {
  AudioConsole console(true);
  audio::Engine& engine = platform().audio();
  rex::audio::StereoFrame frame;
  for (auto _ : state) {
    engine.RenderStep(*engine.render_context());
    engine.output()->TakeFrame(frame);
  }
  for (const audio::VoiceView& v : engine.Inspect()) {
    for (const audio::EffectView& e : v.chain) {
      if (e.faulted || e.instance == 0) state.SkipWithError("a game effect is missing or faulted");
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * audio::kStepFrames);
}
BENCHMARK(BM_EngineRenderStepGameEffects)->Unit(benchmark::kMicrosecond);

// The reference: the same voices mixed by a bare loop (big-endian mono
// read in place, four-point interpolation at a 32.32 fixed-point step, the
// gain, summed into both sides of a submix; each submix scaled and added
// into L and R of a six-channel planar master).
void BM_PlainMixLoop(benchmark::State& state) {
  std::vector<rex::be<int16_t>> data(kSourceFrames);
  for (uint32_t i = 0; i < kSourceFrames; ++i) data[i] = SourceSample(i);
  const double ratio = double(kRate) / 48000.0;
  const uint64_t steps[2] = {uint64_t(ratio * 4294967296.0), uint64_t(ratio * std::exp2(kPitchValue) * 4294967296.0)};
  std::vector<uint64_t> position(kVoices, 0);
  float master[6][audio::kStepFrames];
  float submix[2][2][audio::kStepFrames];
  for (auto _ : state) {
    std::memset(master, 0, sizeof(master));
    std::memset(submix, 0, sizeof(submix));
    for (uint32_t v = 0; v < kVoices; ++v) {
      uint64_t p = position[v];
      const uint64_t step = steps[v % 2];
      for (uint32_t i = 0; i < audio::kStepFrames; ++i) {
        uint32_t at = uint32_t(p >> 32) % (kSourceFrames - 3);
        float t = float(uint32_t(p)) * (1.0f / 4294967296.0f);
        float y0 = float(int16_t(data[at])), y1 = float(int16_t(data[at + 1])), y2 = float(int16_t(data[at + 2])),
              y3 = float(int16_t(data[at + 3]));
        float c1 = 0.5f * (y2 - y0), c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3,
              c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
        float s = kVoiceGain * (1.0f / 32768.0f) * (((c3 * t + c2) * t + c1) * t + y1);
        submix[v % 2][0][i] += s;
        submix[v % 2][1][i] += s;
        p += step;
      }
      position[v] = p;
    }
    for (auto& mix : submix) {
      for (uint32_t c = 0; c < 2; ++c) {
        for (uint32_t i = 0; i < audio::kStepFrames; ++i) master[c][i] += kEffectGain * mix[c][i];
      }
    }
    benchmark::DoNotOptimize(master);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * audio::kStepFrames);
}
BENCHMARK(BM_PlainMixLoop)->Unit(benchmark::kMicrosecond);

// The XMA data decoded: a player's music file's "data" chunk (its first
// stream's channels) when ZT_BENCH_XMA_FILE names one, else the fixture
// writer's packets of one silent stereo stream.
struct XmaInput {
  std::vector<uint8_t> bytes;
  std::vector<audio::XmaStream> streams;
  uint32_t channels = 0;
};

const XmaInput& Input() {
  static const XmaInput input = [] {
    XmaInput in;
    if (const char* path = std::getenv("ZT_BENCH_XMA_FILE")) {
      std::ifstream f(path, std::ios::binary);
      std::vector<uint8_t> file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      auto u32 = [&](size_t at) { return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24); };
      for (size_t at = 12; at + 8 <= file.size();) {
        const uint32_t size = u32(at + 4);
        if (at + 8 + size > file.size()) break;
        if (std::memcmp(&file[at], "fmt ", 4) == 0 && size >= 12) {
          const uint32_t n = file[at + 8 + 8] | file[at + 8 + 9] << 8;
          for (uint32_t i = 0; i < n && 12 + 20 * (i + 1) <= size; ++i) {
            const size_t s = at + 8 + 12 + 20 * i;
            in.streams.push_back({u32(s + 4), file[s + 17]});
          }
        } else if (std::memcmp(&file[at], "data", 4) == 0) {
          in.bytes.assign(file.begin() + long(at + 8), file.begin() + long(at + 8 + size));
        }
        at += 8 + size;
      }
    }
    if (in.bytes.empty() || in.streams.empty()) {
      zt::tools::XmaPacketOptions options;
      options.stream_channels = {2};
      options.packets_per_stream = 64;
      in.bytes = zt::tools::WriteXmaPackets(options);
      in.streams = {{48000, 2}};
    }
    for (const auto& s : in.streams) in.channels += s.channels;
    return in;
  }();
  return input;
}

void BM_XmaDecodeLibav(benchmark::State& state) {
  const XmaInput& in = Input();
  std::vector<float> out;
  uint64_t frames = 0;
  for (auto _ : state) {
    // Each pass opens its decoder, as a voice of the engine path does.
    std::string error;
    std::unique_ptr<audio::XmaDecoder> decoder = audio::MakeXmaDecoder(in.streams, &error);
    if (!decoder) return state.SkipWithError(error.c_str());
    for (size_t at = 0; at + audio::kXmaPacketBytes <= in.bytes.size(); at += audio::kXmaPacketBytes) {
      out.clear();
      decoder->Decode(in.bytes.data() + at, audio::kXmaPacketBytes, out);
      frames += out.size() / in.channels;
    }
    out.clear();
    decoder->Finish(out);
    frames += out.size() / in.channels;
  }
  state.counters["audio_s"] = benchmark::Counter(double(frames) / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XmaDecodeLibav)->Unit(benchmark::kMillisecond);

void BM_XmaDecodeEnginePath(benchmark::State& state) {
  const XmaInput& in = Input();
  audio::SeekIndexCache cache;
  audio::BufferInfo buffer;
  buffer.data = 0x40000000;
  buffer.bytes = uint32_t(in.bytes.size());
  uint64_t frames = 0;
  for (auto _ : state) {
    std::string error;
    std::unique_ptr<audio::XmaDecoder> decoder = audio::MakeXmaDecoder(in.streams, &error);
    if (!decoder) return state.SkipWithError(error.c_str());
    audio::XmaSource source(in.channels, std::min(in.channels, audio::kMaxChannels), std::move(decoder), cache);
    source.Submit(buffer, in.bytes.data());
    for (;;) {
      const bool moved = source.Produce(source.frames().capacity());
      audio::Frame frame;
      while (source.frames().Pop(frame)) ++frames;
      if (!moved && source.drained()) break;
    }
  }
  state.counters["audio_s"] = benchmark::Counter(double(frames) / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XmaDecodeEnginePath)->Unit(benchmark::kMillisecond);

}  // namespace
