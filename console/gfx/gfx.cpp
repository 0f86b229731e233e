#include "console/gfx/gfx.h"

#include <initializer_list>
#include <string>
#include <system_error>

#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "console/sys/vfs.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/present_limit.h"

namespace zt::console {
namespace {

void Record(const char* name, std::initializer_list<uint64_t> ints, std::vector<double> floats = {},
            std::string text = {}) {
  platform().gfx().Record(GfxCall{name, std::vector<uint64_t>(ints), std::move(floats), std::move(text)});
}

// The resource record at `address`, or null when it is none.
GfxResource* ResourceAt(const rex::Memory& memory, uint32_t address) {
  if (address == 0 || memory.heap().SizeOf(address) < sizeof(GfxResource)) return nullptr;
  auto* r = memory.View<GfxResource>(address);
  bool known = r->kind == kResourceBuffer || r->kind == kResourceTexture;
  return known && r->refs != 0 ? r : nullptr;
}

uint32_t NewResource(rex::Memory& memory, uint32_t kind) {
  uint32_t address = memory.heap().Allocate(sizeof(GfxResource));
  if (address == 0) return 0;
  GfxResource* r = memory.View<GfxResource>(address);
  *r = GfxResource{};
  r->kind = kind;
  r->refs = 1;
  return address;
}

uint32_t LoadTexture(rex::PPCContext& ctx, const std::string& name, uint32_t format, uint32_t texture_out) {
  std::optional<std::filesystem::path> path = platform().vfs().Resolve(name);
  std::error_code ec;
  if (!path || !std::filesystem::is_regular_file(*path, ec)) return kTexFileNotFound;
  uint32_t texture = NewResource(*ctx.memory, kResourceTexture);
  if (texture == 0) return kTexFailed;
  ctx.memory->View<GfxResource>(texture)->format = format;
  if (texture_out != 0) ctx.memory->Write<uint32_t>(texture_out, texture);
  return kTexOk;
}

}  // namespace

void GfxSetRenderTarget(rex::PPCContext& /*ctx*/, uint32_t device, uint32_t index, uint32_t surface) {
  Record("GfxSetRenderTarget", {device, index, surface});
}

void GfxSetDepthStencilSurface(rex::PPCContext& /*ctx*/, uint32_t device, uint32_t surface) {
  Record("GfxSetDepthStencilSurface", {device, surface});
}

void GfxResolve(rex::PPCContext& ctx, uint32_t device, uint32_t flags, uint32_t source_rect, uint32_t texture,
                uint32_t dest_point, uint32_t level, uint32_t slice, uint32_t clear_colour, float clear_depth,
                uint32_t clear_stencil, uint32_t parameters) {
  std::vector<double> floats{clear_depth};
  if (clear_colour != 0) {
    for (uint32_t i = 0; i < 4; ++i) floats.push_back(ctx.memory->Read<float>(clear_colour + 4 * i));
  }
  Record("GfxResolve",
         {device, flags, source_rect, texture, dest_point, level, slice, clear_colour, clear_stencil, parameters},
         std::move(floats));
}

void GfxPresentSimple(rex::PPCContext& /*ctx*/, uint32_t device) { Record("GfxPresentSimple", {device}); }

void GfxPresent(rex::PPCContext& /*ctx*/, uint32_t device, uint32_t texture, uint32_t parameters) {
  rex::BeginFramePresent();
  Record("GfxPresent", {device, texture, parameters});
  platform().PaceFrame();
  rex::EndFramePresent();
}

void GfxClear(rex::PPCContext& /*ctx*/, uint32_t device, uint32_t rect_count, uint32_t rects, uint32_t flags,
              uint32_t colour, float depth, uint32_t stencil) {
  Record("GfxClear", {device, rect_count, rects, flags, colour, stencil}, {depth});
}

void GfxPrepareTitleLaunch(rex::PPCContext& /*ctx*/, uint32_t device) { Record("GfxPrepareTitleLaunch", {device}); }

uint32_t GfxCreateBuffer(rex::PPCContext& ctx, uint32_t length, uint32_t usage, uint32_t flags) {
  Record("GfxCreateBuffer", {length, usage, flags});
  if (length == 0) return 0;
  uint32_t data = ctx.memory->physical().Allocate(length);
  if (data == 0) return 0;
  uint32_t buffer = NewResource(*ctx.memory, kResourceBuffer);
  if (buffer == 0) {
    ctx.memory->physical().Free(data);
    return 0;
  }
  GfxResource* r = ctx.memory->View<GfxResource>(buffer);
  r->data = data;
  r->size = length;
  r->usage = usage;
  return buffer;
}

uint32_t GfxLockBufferRange(rex::PPCContext& ctx, uint32_t buffer, uint32_t offset, uint32_t size, uint32_t flags) {
  Record("GfxLockBufferRange", {buffer, offset, size, flags});
  GfxResource* r = ResourceAt(*ctx.memory, buffer);
  if (r == nullptr || r->kind != kResourceBuffer) return 0;
  uint64_t end = uint64_t(offset) + (size == 0 ? 0 : size);
  if (offset >= r->size || end > r->size) return 0;
  r->locked = 1;
  return r->data + offset;
}

void GfxUnlockResource(rex::PPCContext& ctx, uint32_t resource) {
  Record("GfxUnlockResource", {resource});
  if (GfxResource* r = ResourceAt(*ctx.memory, resource)) r->locked = 0;
}

uint32_t GfxResourceRelease(rex::PPCContext& ctx, uint32_t resource) {
  Record("GfxResourceRelease", {resource});
  GfxResource* r = ResourceAt(*ctx.memory, resource);
  if (r == nullptr) return 0;
  uint32_t left = r->refs - 1;
  r->refs = left;
  if (left == 0) {
    if (r->data != 0) ctx.memory->physical().Free(r->data);
    r->kind = 0;
    ctx.memory->heap().Free(resource);
  }
  return left;
}

uint32_t TexLoadFromFile(rex::PPCContext& ctx, uint32_t device, uint32_t file_name, uint32_t texture_out) {
  std::string name = file_name ? ctx.memory->ReadCString(file_name, 1024) : std::string();
  Record("TexLoadFromFile", {device, file_name, texture_out}, {}, name);
  return LoadTexture(ctx, name, 0, texture_out);
}

uint32_t TexLoadFromFileEx(rex::PPCContext& ctx, uint32_t device, uint32_t file_name, uint32_t width,
                           uint32_t height, uint32_t mip_levels, uint32_t usage, uint32_t format, uint32_t pool,
                           uint32_t filter, uint32_t mip_filter, uint32_t colour_key, uint32_t source_info,
                           uint32_t palette, uint32_t texture_out) {
  std::string name = file_name ? ctx.memory->ReadCString(file_name, 1024) : std::string();
  Record("TexLoadFromFileEx",
         {device, file_name, width, height, mip_levels, usage, format, pool, filter, mip_filter, colour_key,
          source_info, palette, texture_out},
         {}, name);
  return LoadTexture(ctx, name, format, texture_out);
}

}  // namespace zt::console
