/*
 * Draws one frame's quad list in array order. UiRenderPass first sets the device state and starts
 * local caches that match it, then walks the quads and sends only what differs from the caches.
 * Clip quads sit in the same list and act on the quads after them, so list order decides both what
 * overlaps and what is cut. Three hook points can change the projection and the clip mapping
 * before the walk. NoteScreenEntered leaves a name for the next pass that draws something to log.
 */
#include "game/guest/ui/ui_render_pass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <cstring>
#include <limits>
#include <string>

#include "console/gfx/gfx.h"
#include "game/guest/image_data_ui.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/scene_shading.h"
#include "game/guest/render/screen_passes.h"
#include "game/guest/ui/ui_quads.h"
#include "game/guest/ui/ui_records.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::ui {

rex::HookPoint kUiScaleXHook{"interface scale x"};
rex::HookPoint kUiOffsetXHook{"interface offset x"};
rex::HookPoint kWidenUiViewHook{"widen interface view"};

namespace {

constexpr uint32_t kQuadListPrimitive = 13;
constexpr uint32_t kUiVertexStride = 32;
// Start value of the blend and shader caches. It differs from blend modes 0 to 2 and shader pairs
// 0 and 1, so the first quad that uses one of them sets its state.
constexpr uint8_t kNoCache = 4;

struct BlendMode {
  uint32_t source, destination, op;
};
// Indexed by the quad's blend mode; modes 3 to 7 have no row.
constexpr BlendMode kBlendModes[] = {{6, 7, 0}, {1, 1, 0}, {1, 1, 4}};

// The screen whose first drawing pass logs its quad count.
struct EnteredScreen {
  std::string name;
  bool pending = false;
};
EnteredScreen& Entered() {
  static EnteredScreen entered;
  return entered;
}

// Single precision, then toward zero into 32 bits, saturating.
int32_t ClipPixel(float v) {
  // Every comparison with NaN is false, so without this test NaN would reach the cast, which is
  // undefined for it.
  if (std::isnan(v)) return std::numeric_limits<int32_t>::min();
  // As a float this literal is 2^31, the first value too large for the cast.
  if (v >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

}  // namespace

void NoteScreenEntered(std::string_view name) {
  // The name is copied, so the caller's text may go away. A second call before a drawing pass
  // replaces the first.
  Entered().name = std::string(name);
  Entered().pending = true;
}

void DrawUiLayer(rex::PPCContext& ctx, uint32_t list, uint32_t index, uint32_t colour) {
  const rex::Memory& m = *ctx.memory;
  const float scale = image::Read(m, image::kUiByteScale);
  std::array<float, 4> v{};
  // Shifts of 24, 16, 8 and 0: 0xFF804020 gives 255, 128, 64 and 32, each times the scale.
  for (int i = 0; i < 4; ++i) v[size_t(i)] = float((colour >> (24 - 8 * i)) & 0xFF) * scale;
  render::WritePixelConstant(m, m.View<UiQuadList>(list)->device, index, v);
}

void UiRenderPass(rex::PPCContext& ctx, uint32_t list) {
  const rex::Memory& m = *ctx.memory;
  const UiQuadList* l = m.View<UiQuadList>(list);
  const uint32_t device = l->device;
  // Before the start-up has made the render resources there is nothing to
  // draw with.
  if (device == 0) return;
  const bool wide = l->wide != 0;
  const uint32_t textures = image::Read(image::kUiResourceBundleGlobal);
  const float zero = image::Read(m, image::kUiZero), one = image::Read(m, image::kUiOne);

  console::GfxSetVertexDeclaration(ctx, device, l->declaration);
  console::GfxSetDepthEnable(ctx, device, 0);
  console::GfxSetDepthWriteEnable(ctx, device, 0);
  console::GfxSetAlphaBlendEnable(ctx, device, 1);
  console::GfxSetCullMode(ctx, device, 0);
  // The source and destination factors are left to the first drawn quad, whose mode differs from
  // kNoCache.
  console::GfxSetBlendOp(ctx, device, 0);
  console::GfxSetViewportControl(ctx, device, 0);

  // The projection into clip space, which the presentation layer may widen.
  float hs = image::Read(m, wide ? image::kUiScaleXWide : image::kUiScaleX);
  const float vs = image::Read(m, image::kUiScaleY);
  float ho = image::Read(m, wide ? image::kUiOffsetXWide : image::kUiOffsetX);
  ctx.f[0] = double(hs);
  kUiScaleXHook.Run(ctx);
  hs = float(ctx.f[0]);
  render::WriteVertexConstant(m, device, 0, {hs, vs, zero, zero});
  ctx.f[0] = double(ho);
  kUiOffsetXHook.Run(ctx);
  ho = float(ctx.f[0]);
  render::WriteVertexConstant(m, device, 1, {ho, one, zero, zero});

  for (uint32_t s = 0; s < 2; ++s) {
    render::WriteSamplerMipFilter(m, device, s, 1);
    console::GfxSetSamplerStateA(ctx, device, s, 1);
    console::GfxSetSamplerStateB(ctx, device, s, 1);
    render::WriteSamplerAddress(m, device, s, render::kAddressWrap);
    // Both samplers start with texture id 0, which is what texture_cache records below; the two
    // must change together.
    console::GfxSetTexture(ctx, device, s, UiTextureForId(ctx, textures, 0), render::SamplerMask(s));
  }
  int32_t texture_cache[2] = {0, 0};

  // Constants of one stand for the colour word 0xFFFFFFFF that colour_cache starts with, so a quad
  // with that word writes nothing.
  for (uint32_t j = 0; j < 3; ++j) render::WritePixelConstant(m, device, j, render::Splat(one));
  uint32_t colour_cache[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  uint8_t blend_cache = kNoCache, shader_cache = kNoCache;

  // The clip rectangle's mapping from units to pixels.
  const render::RenderConfig* config = m.View<render::RenderConfig>(image::Read(image::kRenderConfigGlobal));
  float sx = float(uint32_t(config->frameDesc.width)) * image::Read(m, image::kUiClipScaleX);
  const float sy = float(uint32_t(config->frameDesc.height)) * image::Read(m, image::kUiClipScaleY);
  float ox = zero;
  if (!wide) {
    sx = sx * image::Read(m, image::kUiClipFactorNarrow);
    ox = image::Read(m, image::kUiClipOffsetNarrow);
  }
  // Only the horizontal mapping passes through the hook; sy keeps its value.
  ctx.f[31] = double(sx);
  ctx.f[30] = double(ox);
  ctx.r[9] = l->wide;
  kWidenUiViewHook.Run(ctx);
  sx = float(ctx.f[31]);
  ox = float(ctx.f[30]);

  uint32_t drawn = 0;
  rex::StackScope rect(ctx, 16);
  // The clamp keeps the walk inside the array: a count of 600 visits 512 quads.
  const uint32_t count = std::min<uint32_t>(m.View<UiQuadList>(list)->count, kUiQuadCapacity);
  const uint32_t quads = m.View<UiQuadList>(list)->quads;
  for (uint32_t i = 0; i < count && quads != 0; ++i) {
    const uint32_t address = quads + i * uint32_t(sizeof(UiQuad));
    const UiQuad* q = m.View<UiQuad>(address);
    const uint8_t control = q->style.control;
    switch (control & kQuadKindMask) {
      case kQuadKindSetClip: {
        const float x0 = q->vertices[0].x, y0 = q->vertices[0].y, x1 = q->vertices[1].x, y1 = q->vertices[1].y;
        // Corners 0 and 1 hold the rectangle's two x, y pairs. The offset is in units and is added
        // before scaling: x 30, offset 10 and scale 2 give pixel 80.
        const int32_t r[4] = {ClipPixel((x0 + ox) * sx), ClipPixel(y0 * sy), ClipPixel((x1 + ox) * sx),
                              ClipPixel(y1 * sy)};
        for (uint32_t k = 0; k < 4; ++k) m.Write<uint32_t>(rect.address() + 4 * k, uint32_t(r[k]));
        console::GfxUpdateViewportRegisters(ctx, device, rect.address());
        console::GfxSetViewportControl(ctx, device, 1);
        // Goes on to the next quad, so a clip quad draws nothing and leaves the caches alone. The
        // rectangle holds until a clear quad, another set quad or the end of the pass.
        continue;
      }
      case kQuadKindClearClip:
        console::GfxSetViewportControl(ctx, device, 0);
        continue;
      case kQuadKindDraw:
        break;
      default:
        continue;
    }
    for (uint32_t s = 0; s < 2; ++s) {
      const int32_t id = q->textures[s];
      if (id != texture_cache[s]) {
        texture_cache[s] = id;
        console::GfxSetTexture(ctx, device, s, UiTextureForId(ctx, textures, id), render::SamplerMask(s));
      }
    }
    // Control 0x24 is 001 001 00 in bits: blend mode 1, shader pair 1, kind 0 (draw).
    const uint8_t blend = (control >> kQuadBlendShift) & kQuadBlendMask;
    if (blend != blend_cache) {
      blend_cache = blend;
      // A mode without a row keeps the blend state of the quad before. The cache still takes its
      // number, so the next quad with a listed mode sets the state again.
      if (blend < std::size(kBlendModes)) {
        console::GfxSetSrcBlend(ctx, device, kBlendModes[blend].source);
        console::GfxSetDestBlend(ctx, device, kBlendModes[blend].destination);
        console::GfxSetBlendOp(ctx, device, kBlendModes[blend].op);
      }
    }
    const uint8_t pair = (control >> kQuadShaderShift) & kQuadShaderMask;
    if (pair != shader_cache) {
      shader_cache = pair;
      // Only pairs 0 and 1 exist; any other binds no shader.
      const UiQuadList* now = m.View<UiQuadList>(list);
      console::GfxSetVertexShader(ctx, device, pair < 2 ? uint32_t(now->vertexShaders[pair]) : 0);
      console::GfxSetPixelShader(ctx, device, pair < 2 ? uint32_t(now->pixelShaders[pair]) : 0);
    }
    for (uint32_t j = 0; j < 3; ++j) {
      const uint32_t colour = m.View<UiQuad>(address)->style.colours[j];
      if (colour != colour_cache[j]) DrawUiLayer(ctx, list, j, colour);
      colour_cache[j] = colour;
    }
    // Returns the console address for this quad's 128 bytes of vertices, or 0, in which case the
    // quad is skipped and not counted.
    const uint32_t v = console::GfxDrawVertices(ctx, device, kQuadListPrimitive, 4, kUiVertexStride);
    if (v != 0) {
      // A plain copy is enough, as both sides are console memory and the fields are already in its
      // byte order.
      std::memcpy(m.Translate(v, sizeof(UiQuad::vertices)), m.View<UiQuad>(address)->vertices,
                  sizeof(UiQuad::vertices));
      console::GfxDrawPrologue(ctx, device);
      ++drawn;
    }
  }
  // A list may end with a clip still set; turning it off here keeps it from cutting what is drawn
  // next.
  console::GfxSetViewportControl(ctx, device, 0);

  // A pass that drew nothing leaves the note pending for a later one. Clip quads do not count.
  if (drawn > 0 && Entered().pending) {
    Entered().pending = false;
    REX_CORE_INFO("[ui] screen {}: {} quads drawn", Entered().name, drawn);
  }
}

}  // namespace zt::guest::ui
