#pragma once
// The thin wrappers the renderer creates its textures, render surfaces and
// scene buffers through, with the graphics library's fixed arguments. Each
// gives the new handle, or 0 when the library gives 0.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::render {

// A 2D texture of one level.
uint32_t CreateRenderTexture(rex::PPCContext& ctx, uint32_t width, uint32_t height, uint32_t format);
uint32_t CreateVolumeTexture(rex::PPCContext& ctx, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                             uint32_t format);
// A render surface in embedded memory from `base_tile` on.
uint32_t CreateRenderTextureB(rex::PPCContext& ctx, uint32_t width, uint32_t height, uint32_t format,
                              uint32_t multisample, uint32_t base_tile);
uint32_t CreateSceneVertexBuffer(rex::PPCContext& ctx, uint32_t length);
uint32_t CreateSceneIndexBuffer(rex::PPCContext& ctx, uint32_t length, uint32_t format);

void RegisterResourceWrappers(rex::FunctionTable& table);

}  // namespace zt::guest::render
