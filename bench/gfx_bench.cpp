// The graphics front end: one recorded frame of 2,000 draws with the city
// pass's mix of state changes (per draw eight vertex constants in two
// uploads, one texture bind and one indexed draw; every 50th draw a blend
// and cull change; the pass's shared state once), from the calls to the
// recorder's decoded frame. Beside it, the yardstick: a plain loop that
// appends the same calls, with their constant data, to a preallocated
// vector. Target: the front end at most 3 times the yardstick.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/gfx_console.h"
#include "runtime/rex/graphics/graphics_controls.h"

namespace {

using namespace zt::console;
using zt::bench::GfxConsole;
using zt::bench::kDraws;
using zt::bench::kTextures;
using zt::bench::kTrianglesPerDraw;

void BM_GfxFrontEndFrame(benchmark::State& state) {
  GfxConsole console;
  for (auto _ : state) {
    console.Frame();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_GfxFrontEndFrame)->Unit(benchmark::kMicrosecond);

// The same frame handed to a back-end that only counts the commands: the
// state model and the command list without the recorder's decoding of
// every draw (the game's own back-end reads the list on its thread).
class CountingBackend final : public rex::graphics::Backend {
 public:
  void Submit(const rex::graphics::CommandList& list, const rex::Memory&, bool) override {
    commands += list.commands.size();
  }
  size_t commands = 0;
};

void BM_GfxFrontEndFrameListOnly(benchmark::State& state) {
  GfxConsole console;
  auto backend = std::make_shared<CountingBackend>();
  gfx_model().set_backend(backend);
  for (auto _ : state) {
    console.Frame();
    benchmark::ClobberMemory();
  }
  gfx_model().set_backend(nullptr);
  state.counters["commands"] = double(backend->commands) / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_GfxFrontEndFrameListOnly)->Unit(benchmark::kMicrosecond);

// The same frame with No Background's eight default pairs hidden: every
// draw's shader pair is checked against them (none matches here). Target:
// at most 1.05 times BM_GfxFrontEndFrame.
void BM_GfxFrontEndFrameHiddenDraws(benchmark::State& state) {
  const uint64_t vertex[] = {0x0C8863F526958F13, 0xBBFFC644A2E5B64B, 0xC837C4CC9C032EC1, 0x6773CFEB0ADA028C,
                             0x04F226D9D2055B0F, 0xD1EDFDE33AE1C2FF, 0x04F226D9D2055B0F, 0xB90D917BD878F162};
  const uint64_t pixel[] = {0x0AA01D3D0F524EAA, 0x9567C79307ACC6F5, 0x2B0852B5C96C9374, 0x88B6CCE2F49DB155,
                            0xC9D2A3BDADE621D6, 0x238C407DFDDF25EC, 0xB36FF56DF18B9D4E, 0xFB9F9B10B8537018};
  GfxConsole console;
  rex::graphics::SetHiddenDraws(vertex, pixel, 8);
  rex::graphics::SetHiddenDrawsActive(true);
  for (auto _ : state) {
    console.Frame();
    benchmark::ClobberMemory();
  }
  rex::graphics::internal::ResetGraphicsControls();
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_GfxFrontEndFrameHiddenDraws)->Unit(benchmark::kMicrosecond);

// The yardstick: the same calls appended as records to a preallocated
// vector, the constant uploads with their 64 bytes copied out of console
// memory (byte-swapped, as any reader of the big-endian registers must).
struct CallRecord {
  uint32_t op;
  uint32_t args[5];
  float data[16];
};

void BM_GfxReferenceFrame(benchmark::State& state) {
  GfxConsole console;
  rex::Memory& m = console.memory;
  std::vector<CallRecord> calls;
  calls.reserve(kDraws * 6 + 32);
  auto call = [&](uint32_t op, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) {
    CallRecord& r = calls.emplace_back();
    r.op = op;
    r.args[0] = a0;
    r.args[1] = a1;
    r.args[2] = a2;
    r.args[3] = a3;
    return &r;
  };
  auto constants = [&](uint32_t first, uint32_t data) {
    CallRecord* r = call(1, first, data, 4);
    for (int k = 0; k < 16; ++k) r->data[k] = m.Read<float>(data + 4 * k);
  };
  for (auto _ : state) {
    calls.clear();
    for (uint32_t s = 0; s < 3; ++s) call(10, s, 1), call(11, s, 1);
    call(12, 0), call(13, 0, 0x00010001), call(14, console.declaration), call(15, 0, console.constants, 21);
    call(2, 1, console.textures[1]), call(2, 2, console.textures[2]), call(16, console.vertices, 0, 20);
    call(17, console.indices), call(18, 3), call(19, 128), call(20, 6);
    for (int i = 0; i < kDraws; ++i) {
      const uint32_t c = console.constants + uint32_t(i) * 8 * 16;
      constants(0, c);
      constants(4, c + 64);
      call(2, 0, console.textures[i % kTextures], 0x80000000);
      if (i % 50 == 49) {
        call(13, 0, i % 100 == 99 ? 0x00010001 : 0x07060706);
        call(20, i % 100 == 99 ? 6 : 2);
      }
      call(3, 4, 0, 3 * uint32_t(i), 3 * kTrianglesPerDraw);
    }
    benchmark::DoNotOptimize(calls.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_GfxReferenceFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
