#include "game/guest/render/render_services.h"

#include "game/guest/render/resource_wrappers.h"

#include <algorithm>
#include <cstring>

#include "console/crt/runtime_library.h"
#include "console/gfx/gfx.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "console/sys/system.h"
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

constexpr uint32_t kResolveFlags = 256;
constexpr uint32_t kClearStencil = 255;
constexpr uint32_t kRecordSize = 64;
constexpr int32_t kMaxRecords = 0x03FFFFFF;

RenderDevice* Device(const rex::Memory& m) { return m.View<RenderDevice>(image::Read(image::kRenderDeviceGlobal)); }
RenderTargets* Targets(const rex::Memory& m) {
  return m.View<RenderTargets>(image::Read(image::kRenderTargetsGlobal));
}

}  // namespace

// Until the renderer's start-up is complete: its first step, the built-in
// shader sets.
void InitRenderer(rex::PPCContext& ctx) { shaders::CreateBuiltinShaders(ctx); }
void PrerenderPassA(rex::PPCContext&) {}
void PrerenderPassB(rex::PPCContext&) {}
void UpdateSceneData(rex::PPCContext&) {}

void RenderFrame(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  console::SysWaitForSingleObject(ctx, core::GameEventHandle(m, core::kRenderSparksEvent), rex::kernel::kInfinite);
  console::SysSetEvent(ctx, core::GameEventHandle(m, core::kRenderDoneEvent));
  PresentFrontBuffer(ctx);
}

void PresentFrontBuffer(rex::PPCContext& ctx) {
  const rex::Memory& m = *ctx.memory;
  uint32_t device = Device(m)->device;
  uint32_t index = Targets(m)->frontBufferIndex;
  uint32_t front = Targets(m)->frontBuffers[index % 3];
  float cleared = image::Read(m, image::kClearedFieldFloat);
  rex::StackRecord<rex::be<float>[4]> colour(ctx);
  for (auto& c : *colour.get()) c = cleared;
  console::GfxResolve(ctx, device, kResolveFlags, 0, front, 0, 0, 0, colour.address(),
                      image::Read(m, image::kUnitFloat), kClearStencil, 0);
  console::GfxPresentSimple(ctx, device);
  console::GfxPresent(ctx, device, front, 0);
  Targets(m)->frontBufferIndex = (index + 1) % 3;
}

uint32_t ResizeArray64(rex::PPCContext& ctx, uint32_t array, int32_t count, int32_t keep) {
  rex::Memory& m = *ctx.memory;
  struct Array {
    rex::be<uint32_t> data;
    rex::be<int32_t> capacity;
    rex::be<int32_t> count;
  };
  Array* a = m.View<Array>(array);
  if (count == a->capacity) return 1;
  if (count <= 0) {
    m.heap().Free(a->data);
    a->data = 0;
    a->capacity = count;
    return 1;
  }
  if (count < a->capacity) return 1;
  if (count > kMaxRecords) return 0;
  uint32_t data = m.heap().Allocate(uint32_t(count) * kRecordSize);
  if (data == 0) return 0;
  a = m.View<Array>(array);
  if (keep > 0 && a->data != 0) {
    uint32_t bytes = uint32_t(std::min(keep, int32_t(a->capacity))) * kRecordSize;
    std::memcpy(m.Translate(data, bytes), m.Translate(a->data, bytes), bytes);
  }
  m.heap().Free(a->data);
  a->data = data;
  a->capacity = count;
  return 1;
}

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
  RegisterResourceWrappers(table);
  RegisterEntry<&PackedResourceLoad>(table, image::kPackedResourceLoadEntry);
  RegisterEntry<&PackedResourceFind>(table, image::kPackedResourceFindEntry);
  RegisterEntry<&PackedResourceRelease>(table, image::kPackedResourceReleaseEntry);
}

}  // namespace zt::guest::render
