#pragma once
// The graphics and texture calls of the game as recording stand-ins until
// the renderer exists: each call is kept in the platform's GfxRecorder
// with its arguments. Buffers and textures are resource records in console
// memory (their address is what the game holds); a buffer's data lies in
// physical memory, so that the game can lock and fill it.
#include <cstddef>
#include <cstdint>

#include "runtime/rex/memory/be.h"

namespace rex {
struct PPCContext;
}

namespace zt::console {

inline constexpr uint32_t kResourceBuffer = 1;
inline constexpr uint32_t kResourceTexture = 2;
// Results of the texture loads.
inline constexpr uint32_t kTexOk = 0;
inline constexpr uint32_t kTexFileNotFound = 0x80070002;
inline constexpr uint32_t kTexFailed = 0x80004005;

struct GfxResource {
  rex::be<uint32_t> kind;       // +0: kResourceBuffer or kResourceTexture
  rex::be<uint32_t> refs;       // +4: references; freed at 0
  rex::be<uint32_t> data;       // +8: a buffer's data (physical memory)
  rex::be<uint32_t> size;       // +12: its length in bytes
  rex::be<uint32_t> usage;      // +16
  rex::be<uint32_t> format;     // +20: a texture's format code
  rex::be<uint32_t> locked;     // +24: 1 while locked
  rex::be<uint32_t> reserved;   // +28
};
static_assert(sizeof(GfxResource) == 32);
static_assert(offsetof(GfxResource, data) == 8);

void GfxSetRenderTarget(rex::PPCContext& ctx, uint32_t device, uint32_t index, uint32_t surface);
void GfxSetDepthStencilSurface(rex::PPCContext& ctx, uint32_t device, uint32_t surface);
// Records the four floats at `clear_colour` (when given) after the depth.
void GfxResolve(rex::PPCContext& ctx, uint32_t device, uint32_t flags, uint32_t source_rect, uint32_t texture,
                uint32_t dest_point, uint32_t level, uint32_t slice, uint32_t clear_colour, float clear_depth,
                uint32_t clear_stencil, uint32_t parameters);
void GfxPresentSimple(rex::PPCContext& ctx, uint32_t device);
void GfxPresent(rex::PPCContext& ctx, uint32_t device, uint32_t texture, uint32_t parameters);
void GfxClear(rex::PPCContext& ctx, uint32_t device, uint32_t rect_count, uint32_t rects, uint32_t flags,
              uint32_t colour, float depth, uint32_t stencil);
void GfxPrepareTitleLaunch(rex::PPCContext& ctx, uint32_t device);
// A buffer resource of `length` bytes; 0 when it cannot be made.
uint32_t GfxCreateBuffer(rex::PPCContext& ctx, uint32_t length, uint32_t usage, uint32_t flags);
// The console address of the buffer's bytes from `offset` (a size of 0
// means to the end); 0 for a range outside the buffer.
uint32_t GfxLockBufferRange(rex::PPCContext& ctx, uint32_t buffer, uint32_t offset, uint32_t size, uint32_t flags);
void GfxUnlockResource(rex::PPCContext& ctx, uint32_t resource);
// Drops one reference; the references left.
uint32_t GfxResourceRelease(rex::PPCContext& ctx, uint32_t resource);

// A texture from a console path: kTexOk with the texture resource written
// to `texture_out`, kTexFileNotFound when the file cannot be found (the
// path is resolved through the virtual file system).
uint32_t TexLoadFromFile(rex::PPCContext& ctx, uint32_t device, uint32_t file_name, uint32_t texture_out);
uint32_t TexLoadFromFileEx(rex::PPCContext& ctx, uint32_t device, uint32_t file_name, uint32_t width,
                           uint32_t height, uint32_t mip_levels, uint32_t usage, uint32_t format, uint32_t pool,
                           uint32_t filter, uint32_t mip_filter, uint32_t colour_key, uint32_t source_info,
                           uint32_t palette, uint32_t texture_out);

// Resource headers over memory the caller owns (vertex buffers in physical
// memory): the header becomes a buffer of `length` bytes; the base call
// points it at its data.
void XgrInitResourceHeader(rex::PPCContext& ctx, uint32_t header, uint32_t length, uint32_t usage, uint32_t offset);
void XgrOffsetResourceBase(rex::PPCContext& ctx, uint32_t header, uint32_t data);
// Draw state and draws, recorded. `dirty` is the bit the console library
// ORs into the device's fetch-constant dirty mask.
void GfxSetShaderConstantsF(rex::PPCContext& ctx, uint32_t device, uint32_t first, uint32_t data, uint32_t count);
void GfxSetTexture(rex::PPCContext& ctx, uint32_t device, uint32_t sampler, uint32_t texture, uint64_t dirty);
void GfxSetStreamSource(rex::PPCContext& ctx, uint32_t device, uint32_t stream, uint32_t buffer, uint32_t offset,
                        uint32_t stride, uint64_t dirty);
void GfxDrawVerticesB(rex::PPCContext& ctx, uint32_t device, uint32_t primitive, uint32_t first, uint32_t count);

}  // namespace zt::console
