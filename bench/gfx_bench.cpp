// The graphics front end: one recorded frame of 2,000 draws with the city
// pass's mix of state changes (per draw eight vertex constants in two
// uploads, one texture bind and one indexed draw; every 50th draw a blend
// and cull change; the pass's shared state once), from the calls to the
// recorder's decoded frame. Beside it, the yardstick: a plain loop that
// appends the same calls, with their constant data, to a preallocated
// vector. Target: the front end at most 3 times the yardstick.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

#include "console/exports.h"
#include "console/gfx/gfx.h"
#include "console/gfx/gfx_model.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ppc/function_table.h"
#include "runtime/rex/ppc/stack.h"

namespace {

using namespace zt::console;

constexpr int kDraws = 2000;
constexpr int kTextures = 8;
constexpr int kTrianglesPerDraw = 12;

struct GfxConsole {
  rex::Memory memory;
  rex::FunctionTable functions;
  rex::PPCContext ctx;
  uint32_t device = 0;
  std::array<uint32_t, kTextures> textures{};
  uint32_t vertices = 0, indices = 0, declaration = 0;
  uint32_t constants = 0;  // eight float4 registers per draw, laid once

  GfxConsole() {
    platform().Reset();
    platform().gfx().set_enabled(false);  // the call log is for tests
    RegisterConsoleFunctions(functions);
    rex::GuestStackRange stack = memory.stacks().Allocate(0);
    ctx.memory = &memory;
    ctx.functions = &functions;
    rex::UseStack(ctx, stack);
    uint32_t params = memory.heap().Allocate(124);
    memory.Fill(params, 0, 124);
    memory.Write<uint32_t>(params, 1280);
    memory.Write<uint32_t>(params + 4, 720);
    uint32_t out = memory.heap().Allocate(4);
    GfxCreateDevice(ctx, 0, 1, 0, 1, params, out);
    device = memory.Read<uint32_t>(out);
    for (uint32_t& t : textures) t = GfxCreateTexture(ctx, 64, 64, 1, 1, 0, 0x18280186, 0, 3);
    vertices = GfxCreateBuffer(ctx, 20 * 4096, 0, 0);
    const uint32_t index_count = 3 * (kDraws + kTrianglesPerDraw);
    indices = GfxCreateIndexBuffer(ctx, 2 * index_count, 0, 0, 0);
    uint32_t idx = GfxLockBufferRange(ctx, indices, 0, 0, 0);
    for (uint32_t i = 0; i < index_count; ++i) memory.Write<uint16_t>(idx + 2 * i, uint16_t(i % 4096));
    // Position float3, colour, one float: the 20-byte mesh vertex.
    uint32_t elements = memory.heap().Allocate(4 * 12);
    memory.Fill(elements, 0, 4 * 12);
    const uint32_t layout[3][3] = {{0, 0x2A23B9, 0}, {12, 0x182886, 10}, {16, 0x2C83A4, 5}};
    for (int e = 0; e < 3; ++e) {
      uint32_t at = elements + 12 * e;
      memory.Write<uint16_t>(at, 0);
      memory.Write<uint16_t>(at + 2, uint16_t(layout[e][0]));
      memory.Write<uint32_t>(at + 4, layout[e][1]);
      memory.Write<uint8_t>(at + 9, uint8_t(layout[e][2]));
    }
    memory.Write<uint16_t>(elements + 36, 0xFF);
    declaration = GfxCreateVertexDeclaration(ctx, elements);
    constants = memory.heap().Allocate(kDraws * 8 * 16);
    for (uint32_t i = 0; i < kDraws * 8 * 4; ++i) memory.Write<float>(constants + 4 * i, float(i % 97) * 0.25f);
  }

  // The pass's shared state once, then the draws, then the present.
  void Frame() {
    for (uint32_t s = 0; s < 3; ++s) {
      GfxSetSamplerStateA(ctx, device, s, 1);
      GfxSetSamplerStateB(ctx, device, s, 1);
    }
    GfxSetAlphaTestEnable(ctx, device, 0);
    GfxSetBlendControl(ctx, device, 0, 0x00010001);
    GfxSetVertexDeclaration(ctx, device, declaration);
    GfxSetShaderConstantsFB(ctx, device, 0, constants, 21);
    GfxSetTexture(ctx, device, 1, textures[1], 0x40000000);
    GfxSetTexture(ctx, device, 2, textures[2], 0x20000000);
    GfxSetStreamSource(ctx, device, 0, vertices, 0, 20, 1);
    GfxSetStreamSourceB(ctx, device, indices);
    GfxSetAlphaFunc(ctx, device, 3);
    GfxSetRenderStateF(ctx, device, 128);
    GfxSetCullMode(ctx, device, 6);
    for (int i = 0; i < kDraws; ++i) {
      const uint32_t c = constants + uint32_t(i) * 8 * 16;
      GfxSetShaderConstantsF(ctx, device, 0, c, 4);
      GfxSetShaderConstantsF(ctx, device, 4, c + 64, 4);
      GfxSetTexture(ctx, device, 0, textures[i % kTextures], 0x80000000);
      if (i % 50 == 49) {
        GfxSetBlendControl(ctx, device, 0, i % 100 == 99 ? 0x00010001 : 0x07060706);
        GfxSetCullMode(ctx, device, i % 100 == 99 ? 6 : 2);
      }
      GfxDrawIndexedVertices(ctx, device, 4, 0, 3 * uint32_t(i), 3 * kTrianglesPerDraw);
    }
    GfxPresent(ctx, device, 0, 0);
  }
};

void BM_GfxFrontEndFrame(benchmark::State& state) {
  GfxConsole console;
  for (auto _ : state) {
    console.Frame();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_GfxFrontEndFrame)->Unit(benchmark::kMicrosecond);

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
