#pragma once
// The console's graphics, texture-header and texture libraries as the game
// calls them. Calls change the device record and the resources in console
// memory (console/gfx/records.h) and turn into the frame's command list
// (console/gfx/gfx_model.h); handles are record addresses. A null or
// unknown handle given to a bind, lock, resolve or release changes nothing
// (logged once per call). With the call log on, every call is also kept in
// the platform's GfxRecorder with its arguments.
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/gfx/records.h"

namespace rex {
struct PPCContext;
}

namespace zt::console {

// Results of the texture loads.
inline constexpr uint32_t kTexOk = 0;
inline constexpr uint32_t kTexFileNotFound = 0x80070002;
inline constexpr uint32_t kTexFailed = 0x80004005;

// Device. The present parameters are 124 bytes: +0 the back buffer's width,
// +4 its height. The device's address goes to `device_out`; gives 0.
uint32_t GfxCreateDevice(rex::PPCContext& ctx, uint32_t adapter, uint32_t type, uint32_t window, uint32_t behaviour,
                         uint32_t parameters, uint32_t device_out);
void GfxSetShaderGprAllocation(rex::PPCContext& ctx, uint32_t device, uint32_t flags, uint32_t vertex, uint32_t pixel);
// Embedded-memory tiles (80 x 16 pixels) of a surface: the width doubled
// for four samples, the height for two or four.
uint32_t GfxSurfaceTileSize(rex::PPCContext& ctx, uint32_t width, uint32_t height, uint32_t format,
                            uint32_t multisample);
void GfxPrepareTitleLaunch(rex::PPCContext& ctx, uint32_t device);

// Targets, clear, resolve, present.
void GfxSetRenderTarget(rex::PPCContext& ctx, uint32_t device, uint32_t index, uint32_t surface);
void GfxSetDepthStencilSurface(rex::PPCContext& ctx, uint32_t device, uint32_t surface);
// The bound surface with a reference added (0 when none).
uint32_t GfxGetRenderTarget(rex::PPCContext& ctx, uint32_t device, uint32_t index);
uint32_t GfxGetDepthStencilSurface(rex::PPCContext& ctx, uint32_t device);
// Flags 15 colour, 0x30 depth and stencil.
void GfxClear(rex::PPCContext& ctx, uint32_t device, uint32_t rect_count, uint32_t rects, uint32_t flags,
              uint32_t colour, float depth, uint32_t stencil);
// Copies the bound colour target (source 0) or depth-stencil (source 4)
// into `texture`; 0x100 clears the colour after with the four floats at
// `clear_colour`, 0x200 the depth and stencil.
void GfxResolve(rex::PPCContext& ctx, uint32_t device, uint32_t flags, uint32_t source_rect, uint32_t texture,
                uint32_t dest_point, uint32_t level, uint32_t slice, uint32_t clear_colour, float clear_depth,
                uint32_t clear_stencil, uint32_t parameters);
void GfxPresentSimple(rex::PPCContext& ctx, uint32_t device);
// Hands the frame to the back-end, showing `texture`; paced to the display.
void GfxPresent(rex::PPCContext& ctx, uint32_t device, uint32_t texture, uint32_t parameters);

// Render states.
void GfxSetBlendControl(rex::PPCContext& ctx, uint32_t device, uint32_t target, uint32_t word);
void GfxSetAlphaBlendEnable(rex::PPCContext& ctx, uint32_t device, uint32_t enable);
void GfxSetSrcBlend(rex::PPCContext& ctx, uint32_t device, uint32_t factor);
void GfxSetDestBlend(rex::PPCContext& ctx, uint32_t device, uint32_t factor);
void GfxSetBlendOp(rex::PPCContext& ctx, uint32_t device, uint32_t op);
void GfxSetAlphaTestEnable(rex::PPCContext& ctx, uint32_t device, uint32_t enable);
void GfxSetAlphaFunc(rex::PPCContext& ctx, uint32_t device, uint32_t func);
void GfxSetRenderStateF(rex::PPCContext& ctx, uint32_t device, uint32_t value);
void GfxSetDepthEnable(rex::PPCContext& ctx, uint32_t device, uint32_t enable);
void GfxSetDepthWriteEnable(rex::PPCContext& ctx, uint32_t device, uint32_t enable);
void GfxSetDepthFunc(rex::PPCContext& ctx, uint32_t device, uint32_t func);
void GfxSetCullMode(rex::PPCContext& ctx, uint32_t device, uint32_t mode);
void GfxSetFillMode(rex::PPCContext& ctx, uint32_t device, uint32_t mode);
void GfxSetStencilEnable(rex::PPCContext& ctx, uint32_t device, uint32_t enable);
void GfxSetStencilFunc(rex::PPCContext& ctx, uint32_t device, uint32_t func);
void GfxSetStencilPassOp(rex::PPCContext& ctx, uint32_t device, uint32_t op);
void GfxSetRenderStateFlagByte(rex::PPCContext& ctx, uint32_t device, uint32_t value);
void GfxSetViewportEnable(rex::PPCContext& ctx, uint32_t device, uint32_t enable);
void GfxSetViewportControl(rex::PPCContext& ctx, uint32_t device, uint32_t enable);
// The clip rectangle: four signed words (left, top, right, bottom).
void GfxUpdateViewportRegisters(rex::PPCContext& ctx, uint32_t device, uint32_t rect);
void GfxSetRenderStateD(rex::PPCContext& ctx, uint32_t device, uint32_t value);
void GfxSetRenderStateE(rex::PPCContext& ctx, uint32_t device, uint32_t value);
void GfxSetRenderStateI(rex::PPCContext& ctx, uint32_t device, uint32_t value);
void GfxSetRenderStateJ(rex::PPCContext& ctx, uint32_t device, uint32_t value);
void GfxSetRenderStateK(rex::PPCContext& ctx, uint32_t device, uint32_t value);
void GfxSetRenderStateL(rex::PPCContext& ctx, uint32_t device, uint32_t value);
void GfxSetRenderStateM(rex::PPCContext& ctx, uint32_t device, uint32_t value);

// Samplers: A minification, B magnification filter (0 point, 1 linear,
// 4 anisotropic), E the maximum anisotropy, F the level-of-detail bias
// (float bits); C and D are recorded only.
void GfxSetSamplerStateA(rex::PPCContext& ctx, uint32_t device, uint32_t sampler, uint32_t value);
void GfxSetSamplerStateB(rex::PPCContext& ctx, uint32_t device, uint32_t sampler, uint32_t value);
void GfxSetSamplerStateC(rex::PPCContext& ctx, uint32_t device, uint32_t sampler, uint32_t value);
void GfxSetSamplerStateD(rex::PPCContext& ctx, uint32_t device, uint32_t sampler, uint32_t value);
void GfxSetSamplerStateE(rex::PPCContext& ctx, uint32_t device, uint32_t sampler, uint32_t value);
void GfxSetSamplerStateF(rex::PPCContext& ctx, uint32_t device, uint32_t sampler, uint32_t value);
// Which texture the sampler reads (its sampler fields stay); `dirty` is
// ORed into the fetch-constant dirty mask.
void GfxSetTexture(rex::PPCContext& ctx, uint32_t device, uint32_t sampler, uint32_t texture, uint64_t dirty);

// Constants: `count` float4 registers from `first` of the vertex (F) or
// pixel (FB) stage.
void GfxSetShaderConstantsF(rex::PPCContext& ctx, uint32_t device, uint32_t first, uint32_t data, uint32_t count);
void GfxSetShaderConstantsFB(rex::PPCContext& ctx, uint32_t device, uint32_t first, uint32_t data, uint32_t count);

// Resources. Each gives its record's address, or 0 when it cannot be made.
uint32_t GfxCreateTexture(rex::PPCContext& ctx, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                          uint32_t usage, uint32_t format, uint32_t pool, uint32_t kind);
// A render surface; `parameters` holds {base tile, hi-Z word, 0}.
uint32_t GfxCreateTextureB(rex::PPCContext& ctx, uint32_t width, uint32_t height, uint32_t format,
                           uint32_t multisample, uint32_t parameters);
uint32_t GfxCreateBuffer(rex::PPCContext& ctx, uint32_t length, uint32_t usage, uint32_t flags);
// `format` 6 is 32-bit indices, else 16-bit.
uint32_t GfxCreateIndexBuffer(rex::PPCContext& ctx, uint32_t length, uint32_t usage, uint32_t format, uint32_t flags);
// Drops one reference; frees the record at the last. The references left.
uint32_t GfxResourceRelease(rex::PPCContext& ctx, uint32_t resource);

// Locks. A buffer lock gives the console address of its bytes from
// `offset` (a size of 0: to the end), 0 for a range outside it. A texture
// lock writes the level's data address into the record (word 2 for
// GfxLockTextureRect, word 1 for GfxLockTextureRectB; word 0 the pitch).
uint32_t GfxLockBufferRange(rex::PPCContext& ctx, uint32_t buffer, uint32_t offset, uint32_t size, uint32_t flags);
uint32_t GfxLockBufferB(rex::PPCContext& ctx, uint32_t buffer, uint32_t offset, uint32_t size, uint32_t flags);
void GfxUnlockResource(rex::PPCContext& ctx, uint32_t resource);
void GfxLockTextureRect(rex::PPCContext& ctx, uint32_t texture, uint32_t level, uint32_t record, uint32_t rect,
                        uint32_t flags);
void GfxLockTextureRectB(rex::PPCContext& ctx, uint32_t texture, uint32_t level, uint32_t record, uint32_t rect,
                         uint32_t flags);
void GfxUnlockTextureRect(rex::PPCContext& ctx, uint32_t texture, uint32_t level);

// Texture headers over memory the caller owns: XgrSetTextureHeader fills
// `header` without memory; XgrOffsetFetchBase adds `base` to its base
// address (and `mip_base` to the mip address when it has more levels),
// keeping the low 12 flag bits of each.
void XgrSetTextureHeader(rex::PPCContext& ctx, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                         uint32_t format, uint32_t pool, uint32_t offset, uint32_t pitch, uint32_t header);
void XgrOffsetFetchBase(rex::PPCContext& ctx, uint32_t header, uint32_t base, uint32_t mip_base);
// Buffer headers over memory the caller owns: the header becomes a buffer
// of `length` bytes at `offset`; the base call adds the data's address.
void XgrInitResourceHeader(rex::PPCContext& ctx, uint32_t header, uint32_t length, uint32_t usage, uint32_t offset);
void XgrOffsetResourceBase(rex::PPCContext& ctx, uint32_t header, uint32_t data);

// Declarations and shaders. A declaration copies the elements before the
// end element (stream 0xFF).
uint32_t GfxCreateVertexDeclaration(rex::PPCContext& ctx, uint32_t elements);
void GfxSetVertexDeclaration(rex::PPCContext& ctx, uint32_t device, uint32_t declaration);
void GfxSetVertexShader(rex::PPCContext& ctx, uint32_t device, uint32_t shader);
void GfxSetPixelShader(rex::PPCContext& ctx, uint32_t device, uint32_t shader);

// Streams and draws.
void GfxSetStreamSource(rex::PPCContext& ctx, uint32_t device, uint32_t stream, uint32_t buffer, uint32_t offset,
                        uint32_t stride, uint64_t dirty);
void GfxSetStreamSourceB(rex::PPCContext& ctx, uint32_t device, uint32_t index_buffer);
// Non-indexed (1 point list, 4 triangle list, 13 quad list) and indexed
// draws from stream 0.
void GfxDrawVerticesB(rex::PPCContext& ctx, uint32_t device, uint32_t primitive, uint32_t first, uint32_t count);
void GfxDrawIndexedVertices(rex::PPCContext& ctx, uint32_t device, uint32_t primitive, int32_t base,
                            uint32_t start, uint32_t count);
// Inline draws: room for `count` vertices of `stride` bytes in the frame's
// region, or 0 when it is full (then nothing is drawn); GfxDrawPrologue
// closes the draw.
uint32_t GfxDrawVertices(rex::PPCContext& ctx, uint32_t device, uint32_t primitive, uint32_t count, uint32_t stride);
void GfxDrawPrologue(rex::PPCContext& ctx, uint32_t device);

// Textures from files (DDS, PNG, JPEG, BMP, icon sheets) at console paths,
// read whole through the virtual file system and decoded to 8:8:8:8
// texels in physical memory. kTexOk with the texture written to
// `texture_out`; kTexFileNotFound for a path that is refused or names no
// file; kTexFailed for a file that cannot be read whole and sound, or a
// format word the library does not know (one log line says why; nothing is
// written to `texture_out`). TexLoadFromFile takes the file's size and
// levels (the first face or slice of a cube or volume file) in the loads'
// format word; TexLoadFromFileB loads a cube or volume file whole.
uint32_t TexLoadFromFile(rex::PPCContext& ctx, uint32_t device, uint32_t file_name, uint32_t texture_out);
uint32_t TexLoadFromFileB(rex::PPCContext& ctx, uint32_t device, uint32_t file_name, uint32_t texture_out);
// Width and height 0 (or the library's "default" words) take the file's
// (a size other than the file's is refused: nothing is resized); mip
// levels 0 the file's, n at most n; format 0 the loads' format word; a
// colour key other than 0 turns the texels of that A, R, G, B value into
// transparent black. The image-information record and the palette are not
// filled.
uint32_t TexLoadFromFileEx(rex::PPCContext& ctx, uint32_t device, uint32_t file_name, uint32_t width,
                           uint32_t height, uint32_t mip_levels, uint32_t usage, uint32_t format, uint32_t pool,
                           uint32_t filter, uint32_t mip_filter, uint32_t colour_key, uint32_t source_info,
                           uint32_t palette, uint32_t texture_out);
// Why this thread's last refused texture load was refused ("cannot be
// opened: ...", "is cut short: ...", "is refused: ..."), for a caller that
// stops the game on it.
std::string LastTextureLoadFailure();

}  // namespace zt::console
