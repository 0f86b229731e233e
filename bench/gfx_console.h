#pragma once
// A console with the graphics library's device and a city-pass frame of
// 2,000 draws (per draw eight vertex constants in two uploads, one texture
// bind and one indexed draw; every 50th draw a blend and cull change; the
// pass's shared state once), shared by the graphics benchmarks.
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

namespace zt::bench {

using namespace zt::console;

inline constexpr int kDraws = 2000;
inline constexpr int kTextures = 8;
inline constexpr int kTrianglesPerDraw = 12;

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
  // With `front`, the frame is resolved into that texture and presented.
  void Frame(uint32_t front = 0) {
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
    if (front != 0) GfxResolve(ctx, device, 0, 0, front, 0, 0, 0, 0, 1.0f, 0, 0);
    GfxPresent(ctx, device, front, 0);
  }
};

}  // namespace zt::bench
