// The renderer's start-up on the loading thread: the built-in shader sets,
// the generated textures, the scene, the four texture files, the point
// field and the colour history textures, in that order.
#include <cmath>

#include "console/crt/runtime_library.h"
#include "console/crt/text_sort_math.h"
#include "console/gfx/gfx.h"
#include "game/guest/core/globals.h"
#include "game/guest/image_data.h"
#include "game/guest/render/generated_textures.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/renderer_startup.h"
#include "game/guest/render/resource_wrappers.h"
#include "game/guest/render/scene_data.h"
#include "game/guest/render/scene_update.h"
#include "game/guest/shaders/builtin_shaders.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"

namespace zt::guest::render {
namespace {

// An image entry yields the guest address of a global; the code below then reads or writes that
// address through guest memory.
uint32_t Global(const image::Address& a) { return image::Read(a); }

// The loader gets the guest address of the global and leaves the texture handle there itself, so
// the outcome is read back from that word. `whole` picks TexLoadFromFileB in place of
// TexLoadFromFile.
void LoadTextureFile(rex::PPCContext& ctx, const image::String& file, const image::Address& global, bool whole) {
  rex::Memory& m = *ctx.memory;
  const std::string path = image::Read(m, file);
  core::GuestText text(ctx, path);
  const uint32_t device = m.View<RenderDevice>(image::Read(image::kRenderDeviceGlobal))->device;
  const uint32_t status = whole ? console::TexLoadFromFileB(ctx, device, text.address(), Global(global))
                                : console::TexLoadFromFile(ctx, device, text.address(), Global(global));
  // A negative status and a zero handle both count as failure. The global is then set to 0, so
  // whatever the loader left there is not taken for a texture, and the start-up goes on.
  if (int32_t(status) < 0 || m.Read<uint32_t>(Global(global)) == 0) {
    m.Write<uint32_t>(Global(global), 0);
    REX_CORE_WARN("[render] texture file '{}' not loaded (status {:#010x}); its passes bind no texture", path,
                  status);
  }
}

}  // namespace

// A random point (x, h, z) is divided by its distance from the origin and multiplied by the
// radius, which moves it onto the sphere along its own direction. With x = 3, h = 4, z = 0 the
// distance is 5, and a radius of 10 gives (6, 8, 0).
void FillPointField(rex::PPCContext& ctx, uint32_t data) {
  rex::Memory& m = *ctx.memory;
  const float s = image::Read(m, image::kPointFieldRandomScale), w = image::Read(m, image::kPointFieldSpread);
  const float h1 = image::Read(m, image::kPointFieldHeightScale), h0 = image::Read(m, image::kPointFieldHeightOffset);
  const float tscale = image::Read(m, image::kPointFieldShadeScale), radius = image::Read(m, image::kPointFieldRadius);
  const float c0 = image::Read(m, image::kPointFieldShadeOffset), a1 = image::Read(m, image::kPointFieldAlphaScale);
  const float p1 = image::Read(m, image::kPointFieldSizeScale);
  const float one = image::Read(m, image::kMeshConstantA), c = image::Read(m, image::kMeshConstantC);
  const float e = image::Read(m, image::kMeshConstantE);
  // `data` must begin kPointFieldBytes of writable guest memory, 4000 * 32 = 128000 bytes. The
  // floats are stored big-endian, and a step of 8 floats is one 32-byte vertex.
  auto* out = reinterpret_cast<rex::be<float>*>(m.Translate(data, kPointFieldBytes));
  for (uint32_t i = 0; i < kPointFieldPoints; ++i, out += 8) {
    // The four declarators are evaluated left to right, so the random sequence goes to x, height,
    // z and shade in that order. Another order would give a different field from the same seed.
    const float r1 = float(console::CrtRand(ctx)), r2 = float(console::CrtRand(ctx));
    const float r3 = float(console::CrtRand(ctx)), r4 = float(console::CrtRand(ctx));
    const float x = std::fma(r1, s, -one) * w;
    const float h = std::fma(r2, h1, h0);
    const float z = std::fma(r3, s, -one) * w;
    const float len = float(console::CrtSqrt(ctx, double(std::fma(x, x, std::fma(z, z, h * h)))));
    const float t = r4 * tscale;
    const float inv = one / len;
    out[0] = radius * (x * inv);
    out[1] = radius * (h * inv);
    out[2] = radius * (z * inv);
    // `h` is still the height before the move onto the sphere. The same random `t` feeds colour,
    // alpha and size, so the three vary together from point to point.
    const float shade = std::fma(t, c, c0) * (h + one) * c;
    out[3] = out[4] = out[5] = shade;
    out[6] = std::fma(t, a1, e) * (h + one) * c;
    // The spread `w` serves a second time here, as the base that the random part of the size is
    // added to.
    out[7] = std::fma(t, p1, w);
  }
}

void InitRenderer(rex::PPCContext& ctx) {
  rex::Memory& m = *ctx.memory;
  shaders::CreateBuiltinShaders(ctx);
  core::DebugPrint(ctx, image::kRendererProgress[0]);
  uint32_t object = console::OperatorNew(ctx, sizeof(GeneratedTextures));
  // Construction is skipped when the allocation gave 0, and that 0 is what the global then holds.
  if (object != 0) object = CreateGeneratedTextures(ctx, object);
  m.Write<uint32_t>(Global(image::kGeneratedTexturesPtr), object);
  core::DebugPrint(ctx, image::kRendererProgress[1]);
  {
    core::GuestText path(ctx, image::Read(m, image::kSceneDataFile));
    // The result is not tested: a refused scene file leaves the city empty, and the remaining
    // steps still run.
    LoadSceneData(ctx, path.address());
  }
  core::DebugPrint(ctx, image::kRendererProgress[2]);
  LoadTextureFile(ctx, image::kSceneFileTextureFile, image::kSceneFileTextureGlobal, true);
  LoadTextureFile(ctx, image::kFallbackMeshTextureFile, image::kFallbackMeshTextureGlobal, false);
  LoadTextureFile(ctx, image::kPointFieldTextureFile, image::kPointFieldTextureGlobal, false);
  LoadTextureFile(ctx, image::kCombineFileTextureFile, image::kCombineFileTextureGlobal, false);
  core::DebugPrint(ctx, image::kRendererProgress[3]);
  const uint32_t buffer = CreateSceneVertexBuffer(ctx, kPointFieldBytes);
  m.Write<uint32_t>(Global(image::kPointFieldBufferGlobal), buffer);
  // Without a buffer the global keeps handle 0 and the fill is skipped; without a locked address
  // just the fill is skipped.
  if (buffer != 0) {
    const uint32_t data = console::GfxLockBufferRange(ctx, buffer, 0, 0, 0);
    if (data != 0) FillPointField(ctx, data);
    console::GfxUnlockResource(ctx, buffer);
  }
  for (uint32_t i = 0; i < 3; ++i) {
    // Height, depth and level count are 1, so a texture is a single row of kColourHistoryEntries
    // texels. The three handles land at offsets 0, 4 and 8 from the global.
    const uint32_t texture =
        console::GfxCreateTexture(ctx, kColourHistoryEntries, 1, 1, 1, 0, kColourHistoryFormat, 0, kColourHistoryKind);
    m.Write<uint32_t>(Global(image::kColourHistoryTexturesGlobal) + 4 * i, texture);
  }
  core::DebugPrint(ctx, image::kRendererProgress[4]);
}

}  // namespace zt::guest::render
