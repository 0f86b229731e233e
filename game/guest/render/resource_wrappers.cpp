/*
 * Passes the caller's sizes and formats on to the graphics library's create calls, filling in
 * usage, pool and resource kind. The functions keep no state and hand the library's result back
 * unchanged, so the test for 0 is left to the caller. Render surfaces also need a parameter
 * record, which is built on the guest stack for the length of the call. The registration at the
 * end ties the five functions to their entry addresses in the image.
 */
#include "game/guest/render/resource_wrappers.h"

#include "console/gfx/gfx.h"
#include "game/guest/core/guest_call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::render {
namespace {

constexpr uint32_t kUsageDefault = 0;
constexpr uint32_t kPoolDefault = 0;
constexpr uint32_t kKind2D = 3;
constexpr uint32_t kKindVolume = 17;

// The surface parameter record: {base tile, hi-Z word, 0}.
struct SurfaceParameters {
  rex::be<uint32_t> baseTile;
  rex::be<uint32_t> hiZ;
  rex::be<uint32_t> reserved;
};
// The library receives this record by guest address, so its three big-endian words must stay
// packed in this order.
static_assert(sizeof(SurfaceParameters) == 12);

}  // namespace

uint32_t CreateRenderTexture(rex::PPCContext& ctx, uint32_t width, uint32_t height, uint32_t format) {
  return console::GfxCreateTexture(ctx, width, height, 1, 1, kUsageDefault, format, kPoolDefault, kKind2D);
}

uint32_t CreateVolumeTexture(rex::PPCContext& ctx, uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                             uint32_t format) {
  return console::GfxCreateTexture(ctx, width, height, depth, levels, kUsageDefault, format, kPoolDefault,
                                   kKindVolume);
}

uint32_t CreateRenderTextureB(rex::PPCContext& ctx, uint32_t width, uint32_t height, uint32_t format,
                              uint32_t multisample, uint32_t base_tile) {
  rex::StackRecord<SurfaceParameters> parameters(ctx);
  // The base tile is the one word set here; the other two stay as StackRecord set them up.
  parameters->baseTile = base_tile;
  return console::GfxCreateTextureB(ctx, width, height, format, multisample, parameters.address());
}

uint32_t CreateSceneVertexBuffer(rex::PPCContext& ctx, uint32_t length) {
  return console::GfxCreateBuffer(ctx, length, kUsageDefault, 0);
}

// `format` selects the index width and must agree with what is later written: the scene loader
// passes its 32-bit format and writes four bytes an index.
uint32_t CreateSceneIndexBuffer(rex::PPCContext& ctx, uint32_t length, uint32_t format) {
  return console::GfxCreateIndexBuffer(ctx, length, kUsageDefault, format, 0);
}

void RegisterResourceWrappers(rex::FunctionTable& table) {
  RegisterEntry<&CreateRenderTexture>(table, image::kCreateRenderTextureEntry);
  RegisterEntry<&CreateVolumeTexture>(table, image::kCreateVolumeTextureEntry);
  RegisterEntry<&CreateRenderTextureB>(table, image::kCreateRenderTextureBEntry);
  RegisterEntry<&CreateSceneVertexBuffer>(table, image::kCreateSceneVertexBufferEntry);
  RegisterEntry<&CreateSceneIndexBuffer>(table, image::kCreateSceneIndexBufferEntry);
}

}  // namespace zt::guest::render
