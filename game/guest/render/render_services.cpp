/*
 * Shows the finished frame and publishes the renderer to the rest of the game. PresentFrontBuffer
 * cycles through three front buffers, with the position kept in the shared RenderTargets record
 * between calls. RegisterRenderServices fills the function table, tying renderer functions to the
 * entry constants of the image.
 */
#include "game/guest/render/render_services.h"

#include "game/guest/render/resource_wrappers.h"
#include "game/guest/render/scene_data.h"
#include "game/guest/render/scene_tables.h"
#include "game/guest/render/scene_update.h"

#include <algorithm>
#include <cstring>

#include "console/crt/runtime_library.h"
#include "console/gfx/gfx.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "console/sys/system.h"
#include "game/guest/core/game.h"
#include "game/guest/core/globals.h"
#include "game/guest/core/guest_call.h"
#include "game/guest/image_data.h"
#include "game/guest/shaders/builtin_shaders.h"
#include "runtime/rex/kernel/status.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/stack.h"

namespace zt::guest::render {
namespace {

// The same bit as kResolveClearColour in the frame code: the colour target is cleared once it has
// been copied.
constexpr uint32_t kResolveFlags = 256;
constexpr uint32_t kClearStencil = 255;

RenderDevice* Device(const rex::Memory& m) { return m.View<RenderDevice>(image::Read(image::kRenderDeviceGlobal)); }
RenderTargets* Targets(const rex::Memory& m) {
  return m.View<RenderTargets>(image::Read(image::kRenderTargetsGlobal));
}

}  // namespace

void PresentFrontBuffer(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  uint32_t device = Device(m)->device;
  uint32_t index = Targets(m)->frontBufferIndex;
  // The remainder keeps the lookup inside the three buffers even if the stored index is out of
  // range: 7 picks buffer 1.
  uint32_t front = Targets(m)->frontBuffers[index % 3];
  float cleared = image::Read(m, image::kClearedFieldFloat);
  // GfxResolve takes the clear colour by guest address, so it has to lie on the guest stack and
  // not in a host local. All four components get the same value.
  rex::StackRecord<rex::be<float>[4]> colour(ctx);
  for (auto& c : *colour.get()) c = cleared;
  // The copy into the front buffer must come before the present calls, which show that buffer.
  console::GfxResolve(ctx, device, kResolveFlags, 0, front, 0, 0, 0, colour.address(),
                      image::Read(m, image::kUnitFloat), kClearStencil, 0);
  console::GfxPresentSimple(ctx, device);
  console::GfxPresent(ctx, device, front, 0);
  // Steps on from the index read at the start, so 2 wraps to 0 and a stray 7 becomes 2, back in
  // range.
  Targets(m)->frontBufferIndex = (index + 1) % 3;
}

uint32_t ResizeArray64(rex::PPCContext& ctx, uint32_t array, int32_t count, int32_t keep) {
  // Leaves the work to the general resize with the record size fixed at one matrix, 64 bytes.
  return ResizeArrayOf(ctx, array, count, keep, kMatrixBytes);
}

// Each line pairs a function with the constant it is reached by, so the two must stay together
// when either is renamed. PresentFrontBuffer has no entry here; RenderFrameSteps calls it
// directly.
void RegisterRenderServices(rex::FunctionTable& table) {
  RegisterEntry<&FlashListReset>(table, image::kFlashListResetEntry);
  RegisterEntry<&FlashListUpdate>(table, image::kFlashListUpdateEntry);
  RegisterEntry<&FlashListAdd>(table, image::kFlashListAddEntry);
  RegisterEntry<&AdvanceClock>(table, image::kAdvanceClockEntry);
  RegisterEntry<&InitGraphicsDevice>(table, image::kInitGraphicsDeviceEntry);
  RegisterEntry<&InitRenderer>(table, image::kInitRendererEntry);
  RegisterEntry<&PrerenderPassA>(table, image::kPrerenderPassAEntry);
  RegisterEntry<&PrerenderPassB>(table, image::kPrerenderPassBEntry);
  RegisterEntry<&RenderFrame>(table, image::kRenderFrameEntry);
  RegisterEntry<&UpdateSceneData>(table, image::kUpdateSceneDataEntry);
  RegisterEntry<&FlashListInit>(table, image::kFlashListInitEntry);
  RegisterEntry<&ResizeArray64>(table, image::kResizeArray64Entry);
  RegisterEntry<&PackedResourceConstruct>(table, image::kPackedResourceConstructEntry);
  RegisterEntry<&PackedResourceReleaseThunk>(table, image::kPackedResourceReleaseThunkEntry);
  RegisterEntry<&RenderGlobalsConstruct>(table, image::kRenderGlobalsConstructEntry);
  RegisterEntry<&BindShaderSet>(table, image::kBindShaderSetEntry);
  RegisterEntry<&BuildPresentParameters>(table, image::kBuildPresentParametersEntry);
  // The resource wrappers add their own entries to the same table, so new ones belong there and
  // not in this list.
  RegisterResourceWrappers(table);
  RegisterEntry<&PackedResourceLoad>(table, image::kPackedResourceLoadEntry);
  RegisterEntry<&PackedResourceFind>(table, image::kPackedResourceFindEntry);
  RegisterEntry<&PackedResourceRelease>(table, image::kPackedResourceReleaseEntry);
  RegisterEntry<&CompareObjectKinds>(table, image::kCompareObjectKindsEntry);
  RegisterEntry<&LoadSceneData>(table, image::kLoadSceneDataEntry);
  RegisterEntry<&SetRenderColourPair>(table, image::kSetRenderColourPairEntry);
}

}  // namespace zt::guest::render
