/*
 * Draws the live sparks as quads in a single call. The particle system supplies the current vertex
 * buffer and its count, and the holder supplies two textures and one float for the shaders; with
 * no vertices it returns before touching the device.
 */
#include "game/guest/fireworks/spark_draw.h"

#include "console/gfx/gfx.h"
#include "game/guest/core/game.h"
#include "game/guest/fireworks/spark_pool.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::fireworks {
namespace {

constexpr uint32_t kSparkConstantRegister = 32;
constexpr uint32_t kSparkSampler = 0;
constexpr uint32_t kSparkVertexSampler = 16;
constexpr uint64_t kSampler0Dirty = 0x80000000u;
// The sampler 0 bit moved down by 16 places: 0x80000000 >> 16 = 0x8000.
constexpr uint64_t kSampler16Dirty = 0x8000u;
constexpr uint64_t kStream0Dirty = 1;
constexpr uint32_t kQuadList = 13;

}  // namespace

void DrawSparkBuffers(rex::PPCContext& ctx, uint32_t holder) {
  const rex::Memory& m = *ctx.memory;
  const uint32_t pool = m.View<core::Game>(image::Read(image::kGame))->particleSystem;
  const uint32_t buffer = ParticleCurrentBufferB(ctx, pool);
  const int32_t count = ParticleCurrentBufferA(ctx, pool);
  if (count <= 0) return;
  const uint32_t device = m.View<render::RenderDevice>(image::Read(image::kRenderDeviceGlobal))->device;
  rex::Call(ctx, image::Read(image::kBindShaderSetEntry), image::Read(image::kSparkShaderSet));
  const SparkTextureHolder* h = m.View<SparkTextureHolder>(holder);
  const float s = h->value;
  const uint32_t first_texture = h->textures[0];
  const uint32_t second_texture = h->textures[1];
  // The constant is passed by console address, so it needs a record on the console stack, not a
  // host local.
  rex::StackRecord<Vec4> constant(ctx);
  // All four lanes get the same value, so a shader may read it from whichever component it likes.
  for (int lane = 0; lane < 4; ++lane) constant->v[lane] = s;
  console::GfxSetShaderConstantsF(ctx, device, kSparkConstantRegister, constant.address(), 1);
  console::GfxSetTexture(ctx, device, kSparkSampler, first_texture, kSampler0Dirty);
  console::GfxSetTexture(ctx, device, kSparkVertexSampler, second_texture, kSampler16Dirty);
  console::GfxSetStreamSource(ctx, device, 0, buffer, 0, kVertexBytes, kStream0Dirty);
  // Rounds down to whole quads: a count of 10 draws 8 vertices.
  console::GfxDrawVerticesB(ctx, device, kQuadList, 0, uint32_t(4 * (count / 4)));
}

}  // namespace zt::guest::fireworks
