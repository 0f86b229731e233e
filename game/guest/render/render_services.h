#pragma once
// What the game core uses of the renderer: the device, the frame's targets
// and front buffers, the flash level, the static resources and shader sets,
// and the entry points the core calls at start-up and each frame. The
// bodies here do the least the core relies on; the renderer's own work
// replaces them in place.
#include <cstddef>
#include <cstdint>

#include "game/guest/image_data.h"
#include "game/guest/render/device_setup.h"
#include "game/guest/render/flash_list.h"
#include "game/guest/render/frame_helpers.h"
#include "game/guest/render/packed_resource.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::render {

using rex::be;

struct RenderDevice {
  be<uint32_t> device;  // +0: the first argument of every graphics call
  uint8_t wireframe;    // +4
  uint8_t pad5[3];
};
static_assert(sizeof(RenderDevice) == 8);

struct TargetDesc {
  be<uint32_t> width;        // +0
  be<uint32_t> height;       // +4
  be<uint32_t> format;       // +8: the library's format word
  be<uint32_t> multisample;  // +12: 0 none, 1 two samples, 2 four
};
static_assert(sizeof(TargetDesc) == 16);

// The display record: the back buffer and every target size derived from
// the video mode. Other code reads +0, +4/+8 and +288 at fixed offsets;
// +124..+287 are reserved.
struct RenderConfig {
  uint8_t wideScreen;  // +0: 1 for a wide-screen video mode
  uint8_t pad1[3];
  TargetDesc frameDesc;       // +4: the back buffer
  TargetDesc glowDesc;        // +20
  TargetDesc reflectionDesc;  // +36
  TargetDesc blurDesc;        // +52
  TargetDesc spriteDesc;      // +68
  TargetDesc flashDesc;       // +84
  TargetDesc mainDesc;        // +100
  be<uint32_t> depthFormat;            // +116
  be<uint32_t> reflectionDepthFormat;  // +120
  uint8_t reserved[164];               // +124
  be<float> aspectRatio;               // +288: width / height
};
static_assert(offsetof(RenderConfig, frameDesc) == 4);
static_assert(offsetof(RenderConfig, mainDesc) == 100);
static_assert(offsetof(RenderConfig, reflectionDepthFormat) == 120);
static_assert(offsetof(RenderConfig, aspectRatio) == 288);
static_assert(sizeof(RenderConfig) == 292);

// The frame's textures and surfaces (handles).
struct RenderTargets {
  be<uint32_t> frontBuffers[3];  // +0
  be<uint32_t> frameCopy;
  be<uint32_t> mainColour;
  be<uint32_t> glowTexture;
  be<uint32_t> reflectionColour;
  be<uint32_t> mainDepth;
  be<uint32_t> mainDepthAsColour;
  be<uint32_t> reflectionDepth;
  be<uint32_t> reflectionDepthAsColour;
  be<uint32_t> blurTexture;
  be<uint32_t> spriteTexture;
  be<uint32_t> flashTexture;
  be<uint32_t> mainSurface;
  be<uint32_t> mainDepthSurface;
  be<uint32_t> frameSurface;     // +64: the default colour surface
  be<uint32_t> glowSurface;
  be<uint32_t> reflectionSurface;
  be<uint32_t> reflectionDepthSurface;
  be<uint32_t> blurSurface;
  be<uint32_t> spriteSurface;
  be<uint32_t> flashSurface;
  be<uint32_t> frontBufferIndex;  // +92: 0, 1, 2, 0, ... one step per present
  uint8_t pad[16];
};
static_assert(sizeof(RenderTargets) == 112);
static_assert(offsetof(RenderTargets, frameSurface) == 64);
static_assert(offsetof(RenderTargets, frontBufferIndex) == 92);

// One of the 28 shader set slots.
struct ShaderSet {
  be<uint32_t> declaration;
  be<uint32_t> vertexShader;
  be<uint32_t> pixelShader;
};
static_assert(sizeof(ShaderSet) == 12);
inline constexpr uint32_t kShaderSetCount = 28;


inline constexpr uint32_t kFlashListSize = 64;

// The console addresses of the renderer's globals.
constexpr uint32_t RenderDeviceAddress() { return image::Read(image::kRenderDeviceGlobal); }
constexpr uint32_t RenderTargetsAddress() { return image::Read(image::kRenderTargetsGlobal); }
constexpr uint32_t RenderConfigAddress() { return image::Read(image::kRenderConfigGlobal); }

void InitRenderer(rex::PPCContext& ctx);
void PrerenderPassA(rex::PPCContext& ctx);
void PrerenderPassB(rex::PPCContext& ctx);
void RenderFrame(rex::PPCContext& ctx);
// The two scene settings that switch parts of the frame: the downsample,
// blur, combine and sparks, and the overlay.
struct FrameSwitches {
  bool postEffects = true;
  bool overlay = true;
};
// The frame with the given switches; RenderFrame takes them from the
// game's scene settings.
void RenderFrameSteps(rex::PPCContext& ctx, const FrameSwitches& switches);
void UpdateSceneData(rex::PPCContext& ctx);
// (array of 64-byte records, new count, records to keep) -> 1, or 0 when
// out of memory.
uint32_t ResizeArray64(rex::PPCContext& ctx, uint32_t array, int32_t count, int32_t keep);

// The present every frame and the loading and error screens end with:
// resolve render target 0 into the current front buffer, present it, and
// advance the front-buffer index.
void PresentFrontBuffer(rex::PPCContext& ctx);

// Binds a shader set's declaration, vertex shader and pixel shader on the
// device, always all three (shader_sets.cpp).
void BindShaderSet(rex::PPCContext& ctx, uint32_t set);
void RegisterRenderServices(rex::FunctionTable& table);

}  // namespace zt::guest::render
