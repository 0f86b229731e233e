/*
 * Derives the sizes of the frame's targets from the video mode, creates the graphics device and
 * then makes the textures and surfaces that the passes draw into and sample. InitGraphicsDevice
 * drives it all: BuildPresentParameters fills the config first, the device is created from the
 * frame size in it, and the targets follow, since they need both. Handles are gathered in a local
 * record and stored in guest memory together at the end. Most creations go through Made, which
 * ends the game on a zero handle, so later code need not test them.
 */
#include "game/guest/render/device_setup.h"

#include <algorithm>
#include <string>

#include "console/crt/runtime_library.h"
#include "console/exports.h"
#include "console/gfx/gfx.h"
#include "console/platform.h"
#include "console/sys/system.h"
#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/resource_wrappers.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/call.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::render {
namespace {

// A mode beyond these limits becomes 1280 x 720 when widescreen and 1280 x 1024 otherwise.
constexpr uint32_t kCapWidth = 1280;
constexpr uint32_t kCapHeightNarrow = 1024;
constexpr uint32_t kCapHeightWide = 720;
constexpr uint32_t kMainMaxWidth = 1024;
constexpr uint32_t kMainMaxHeight = 512;
constexpr uint32_t kRenderStateLValue = 100;

// The non-zero words of the present parameters, by offset.
constexpr struct {
  uint32_t offset, value;
} kPresentWords[] = {{0x34, 1}, {0x38, 1}, {0x3C, 1}, {0x4C, 0x8000}, {0x54, 0x400000}, {0x5C, 0x20}};

// Without its device or a target the frame cannot be drawn at all: the
// game ends here, naming what failed, rather than passing a null on.
[[noreturn]] void SetUpFailed(const std::string& what) {
  // Logged before the message is shown, since the call below does not come back.
  REX_CORE_CRITICAL("[render] device set-up: the {} could not be created; the game cannot go on", what);
  console::EndGameWithMessage("The graphics device could not be set up: the " + what +
                              " could not be created.\n\nThe game will now close.");
}

// Passes a handle through unchanged and never returns zero.
uint32_t Made(uint32_t handle, const char* what) {
  if (handle == 0) SetUpFailed(what);
  return handle;
}

void Describe(TargetDesc& d, uint32_t width, uint32_t height, uint32_t multisample) {
  d.width = width;
  d.height = height;
  d.format = kColourFormat;
  d.multisample = multisample;
}

uint32_t Texture(rex::PPCContext& ctx, const TargetDesc& d, const char* what) {
  return Made(CreateRenderTexture(ctx, d.width, d.height, d.format), what);
}

// The last argument is the surface's first tile: colour surfaces start at 0, while the depth
// surfaces bypass this helper to start after their colour surface.
uint32_t Surface(rex::PPCContext& ctx, const TargetDesc& d, const char* what) {
  return Made(CreateRenderTextureB(ctx, d.width, d.height, d.format, d.multisample, 0), what);
}

// A texture header of `d`'s size in the colour format that reads the
// memory of the depth texture `depth`; 0 when the header cannot be had.
uint32_t DepthAsColour(rex::PPCContext& ctx, const TargetDesc& d, uint32_t depth) {
  uint32_t header = console::OperatorNew(ctx, kTextureHeaderSize);
  if (header == 0) return 0;
  // The pitch is width * 4 because a texel takes four bytes. The header is built with base 0 and
  // moved onto the depth memory below.
  console::XgrSetTextureHeader(ctx, d.width, d.height, 1, 0, kDepthReadFormat, 0, 0, d.width * 4, header);
  const auto* t = ctx.memory->View<console::GfxTextureHeader>(depth);
  // The word holds flag bits beside the address; left in, they would shift the new header's base.
  // No texels are copied, so the header is good for as long as the depth texture's memory is.
  uint32_t base = t->fetch.words[console::kFetchBaseWord] & ~console::kFetchFlagBits;
  console::XgrOffsetFetchBase(ctx, header, base, 0);
  return header;
}

}  // namespace

void BuildPresentParameters(rex::PPCContext& ctx, uint32_t config) {
  rex::StackRecord<console::VideoMode> mode(ctx);
  console::XGetVideoMode(ctx, mode.address());
  uint32_t w = mode->display_width;
  uint32_t h = mode->display_height;
  bool wide = mode->widescreen != 0;
  // A 1920 x 1080 widescreen mode becomes 1280 x 720, while 1280 x 1024 and 640 x 480 pass
  // unchanged. Height is tested just at the full width, so a narrower mode keeps its own height.
  if (w > kCapWidth || (w == kCapWidth && h > kCapHeightNarrow)) {
    w = kCapWidth;
    h = wide ? kCapHeightWide : kCapHeightNarrow;
  }
  // Width and height are limited separately, so the main view can have another shape than the
  // frame: 1280 x 720 gives 1024 x 512.
  const uint32_t m = std::min(w, kMainMaxWidth);
  const uint32_t n = std::min(h, kMainMaxHeight);
  RenderConfig* c = ctx.memory->View<RenderConfig>(config);
  c->wideScreen = wide ? 1 : 0;
  Describe(c->frameDesc, w, h, 0);
  // Divisions round down. For a 1280 x 720 frame the glow, sprite and flash targets are 320 x 180,
  // the blur target 640 x 360 and the reflection 512 x 256, half the limited main view.
  Describe(c->glowDesc, w / 4, h / 4, 2);
  Describe(c->reflectionDesc, m / 2, n / 2, 1);
  Describe(c->blurDesc, w / 2, h / 2, 0);
  Describe(c->spriteDesc, w / 4, h / 4, 0);
  Describe(c->flashDesc, w / 4, h / 4, 0);
  Describe(c->mainDesc, m, n, 1);
  c->depthFormat = kDepthStencilFormat;
  c->reflectionDepthFormat = kDepthStencilFormat;
  // Taken from the limited frame size, not from the main view, whose proportions may differ.
  c->aspectRatio = float(w) / float(h);
}

void RenderGlobalsConstruct(rex::PPCContext& ctx, uint32_t config) {
  // The fill stops where the aspect ratio begins, so it relies on that field coming after the ones
  // to be cleared.
  ctx.memory->Fill(config, 0, offsetof(RenderConfig, aspectRatio));
}

void InitGraphicsDevice(rex::PPCContext& ctx) {
  rex::Memory& m = *ctx.memory;
  const uint32_t config_address = image::Read(image::kRenderConfig);
  BuildPresentParameters(ctx, config_address);
  // A copy by value, so the sizes used below stay fixed whatever the calls do to guest memory.
  const RenderConfig c = *m.View<RenderConfig>(config_address);

  const uint32_t device_field = RenderDeviceAddress() + offsetof(RenderDevice, device);
  {
    // The inner block gives the guest stack space back as soon as the device exists.
    rex::StackScope parameters(ctx, kPresentParametersSize);
    // Cleared first because just the size and the listed non-zero words are written afterwards.
    m.Fill(parameters.address(), 0, kPresentParametersSize);
    m.Write<uint32_t>(parameters.address() + 0, c.frameDesc.width);
    m.Write<uint32_t>(parameters.address() + 4, c.frameDesc.height);
    for (const auto& w : kPresentWords) m.Write<uint32_t>(parameters.address() + w.offset, w.value);
    // The call's result is not looked at; the device field it fills decides success, tested by
    // Made below.
    rex::Call<uint32_t>(ctx, console::addr::kGfxCreateDevice, 0u, 1u, 0u, 1u, parameters.address(), device_field);
  }
  const uint32_t device = Made(m.Read<uint32_t>(device_field), "graphics device");

  const TargetDesc& main_view = c.mainDesc;
  const TargetDesc& reflection = c.reflectionDesc;
  // Tile counts depend on the multisampling too, so they are worked out from the same description
  // as the colour surface they measure.
  const uint32_t reflection_tiles =
      console::GfxSurfaceTileSize(ctx, reflection.width, reflection.height, reflection.format, reflection.multisample);
  const uint32_t main_tiles = console::GfxSurfaceTileSize(ctx, main_view.width, main_view.height, main_view.format, main_view.multisample);

  RenderTargets t{};
  t.frontBuffers[0] = Texture(ctx, c.frameDesc, "first front buffer");
  t.frontBuffers[1] = Texture(ctx, c.frameDesc, "second front buffer");
  t.frontBuffers[2] = Texture(ctx, c.frameDesc, "third front buffer");
  t.frameCopy = Texture(ctx, c.frameDesc, "frame copy texture");
  t.mainColour = Texture(ctx, main_view, "main view colour texture");
  t.glowTexture = Texture(ctx, c.glowDesc, "glow texture");
  t.reflectionColour = Texture(ctx, reflection, "reflection colour texture");
  // Made directly, since the Texture helper would use the description's colour format.
  t.mainDepth = Made(CreateRenderTexture(ctx, main_view.width, main_view.height, c.depthFormat), "main view depth texture");
  t.reflectionDepth = Made(CreateRenderTexture(ctx, reflection.width, reflection.height, c.reflectionDepthFormat),
                           "reflection depth texture");
  t.blurTexture = Texture(ctx, c.blurDesc, "blur texture");
  t.spriteTexture = Texture(ctx, c.spriteDesc, "sprite texture");
  t.flashTexture = Texture(ctx, c.flashDesc, "flash texture");

  t.mainSurface = Surface(ctx, main_view, "main view surface");
  // Starting at main_tiles keeps the depth samples clear of the main colour surface, which is in
  // use at the same time. The reflection pair is laid out likewise.
  t.mainDepthSurface = Made(
      CreateRenderTextureB(ctx, main_view.width, main_view.height, c.depthFormat, main_view.multisample, main_tiles),
      "main view depth surface");
  t.frameSurface = Surface(ctx, c.frameDesc, "frame surface");
  t.glowSurface = Surface(ctx, c.glowDesc, "glow surface");
  t.reflectionSurface = Surface(ctx, reflection, "reflection surface");
  t.reflectionDepthSurface = Made(CreateRenderTextureB(ctx, reflection.width, reflection.height,
                                                       c.reflectionDepthFormat, reflection.multisample,
                                                       reflection_tiles),
                                  "reflection depth surface");
  t.blurSurface = Surface(ctx, c.blurDesc, "blur surface");
  t.spriteSurface = Surface(ctx, c.spriteDesc, "sprite surface");
  t.flashSurface = Surface(ctx, c.flashDesc, "flash surface");

  // These two skip Made: a header that could not be allocated leaves 0 in the record and the game
  // goes on.
  t.mainDepthAsColour = DepthAsColour(ctx, main_view, t.mainDepth);
  t.reflectionDepthAsColour = DepthAsColour(ctx, reflection, t.reflectionDepth);
  t.frontBufferIndex = 0;
  *m.View<RenderTargets>(RenderTargetsAddress()) = t;

  console::GfxSetRenderStateL(ctx, device, kRenderStateLValue);
}

}  // namespace zt::guest::render
