#pragma once
// The graphics device set-up: the back buffer and every render-target size
// from the video mode, the device, and the frame's textures and embedded-
// memory surfaces, made once for the whole run.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

inline constexpr uint32_t kColourFormat = 0x18280106;
inline constexpr uint32_t kDepthReadFormat = 0x18280186;  // the depth textures' memory read as colour
inline constexpr uint32_t kDepthStencilFormat = 0x2D200196;
inline constexpr uint32_t kTextureHeaderSize = 52;
inline constexpr uint32_t kPresentParametersSize = 124;

// Fills the RenderConfig at `config` from the video mode.
void BuildPresentParameters(rex::PPCContext& ctx, uint32_t config);
// Zeroes the RenderConfig at `config` except its aspect ratio.
void RenderGlobalsConstruct(rex::PPCContext& ctx, uint32_t config);
// Creates the device and every target of the frame into RenderDevice and
// RenderTargets. A device, texture or surface that cannot be made ends the
// game with a message naming it.
void InitGraphicsDevice(rex::PPCContext& ctx);

}  // namespace zt::guest::render
