// Device, targets, render and sampler states, constants, binds and draws.
#include "console/gfx/gfx.h"

#include <bit>

#include "console/gfx/gfx_log.h"
#include "console/gfx/gfx_model.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"
#include "runtime/rex/present_limit.h"

namespace zt::console {
namespace {

using rex::graphics::BindSlot;

// The size of one tile in samples; GfxSurfaceTileSize rounds a surface up to whole tiles of it.
constexpr uint32_t kTileWidth = 80;
constexpr uint32_t kTileHeight = 16;
// Byte offsets of the width and height words in the parameter block given to GfxCreateDevice.
constexpr uint32_t kPresentWidth = 0;
constexpr uint32_t kPresentHeight = 4;

// Kinds are passed as bit sets, one bit per resource kind, so a lookup can accept several kinds
// through one argument.
constexpr uint32_t kSurfaceKinds = 1u << kResourceSurface;
constexpr uint32_t kTextureKinds = 1u << kResourceTexture;

// The device of a call, or null (logged once). The calls that change only
// the device record (console memory the drawing thread owns, which the
// game also writes itself) take no lock; the next draw reads the record
// under it.
GfxDevice* DeviceFor(GfxModel& model, rex::PPCContext& ctx, const char* call, uint32_t device) {
  GfxDevice* d = model.Device(*ctx.memory, device);
  if (d == nullptr) model.WarnOnce(call, "not a device");
  return d;
}

// Stores one state word in the device record; the setters below differ in the word they choose and
// in how they trim the value first. The log therefore shows the trimmed value. With a bad device
// nothing is stored.
void SetState(rex::PPCContext& ctx, const char* call, uint32_t device, GfxRenderState word, uint32_t value) {
  LogGfxCall(call, {device, value});
  GfxModel& model = gfx_model();
  if (GfxDevice* d = DeviceFor(model, ctx, call, device)) d->renderState[word] = value;
}

// Sets `bits` of fetch word `word` of the sampler to `value` and marks it.
void SetSamplerField(rex::PPCContext& ctx, const char* call, uint32_t device, uint32_t sampler, uint32_t word,
                     int shift, uint32_t width, uint32_t value) {
  LogGfxCall(call, {device, sampler, value});
  GfxModel& model = gfx_model();
  GfxDevice* d = DeviceFor(model, ctx, call, device);
  if (d == nullptr) return;
  if (sampler >= kSamplers) {
    model.WarnOnce(call, "no such sampler");
    return;
  }
  // A shift by 32 is undefined in C++, so a full-width field gets its mask directly. A field of 4
  // bits at shift 4 has mask 0xF0.
  uint32_t mask = width >= 32 ? ~0u : ((1u << width) - 1) << shift;
  uint32_t old = d->fetch[sampler].words[word];
  // Replaces the field and keeps its neighbours: writing 5 under mask 0xF0 into 0xABCD gives
  // 0xAB5D. Bits of the value beyond the field are cut off, so callers that need another result
  // must clamp beforehand.
  d->fetch[sampler].words[word] = (old & ~mask) | ((value << shift) & mask);
  // Samplers are marked from bit 31 downwards: sampler 0 is bit 31, sampler 3 is bit 28. Sampler
  // numbers must stay below 32 for this shift. The bit is added to those already set, so earlier
  // marks remain.
  d->fetchConstantDirty = d->fetchConstantDirty | (uint64_t(1) << (31 - sampler));
}

// Copies shader constants into the device record and marks the touched blocks. Stage 0 is the
// vertex shader, any other value the pixel shader; both share one array, with the pixel registers
// starting at kPixelConstantBase.
void SetConstants(rex::PPCContext& ctx, const char* call, uint32_t device, uint32_t first, uint32_t data,
                  uint32_t count, int stage) {
  std::vector<double> values;
  // The floats are read one by one for the recorder alone, so this work is skipped while it is
  // off. The copy into the record further down does not depend on it.
  if (platform().gfx().enabled()) {
    for (uint32_t i = 0; i < 4 * count; ++i) values.push_back(ctx.memory->Read<float>(data + 4 * i));
  }
  LogGfxCall(call, {device, first, data, count}, std::move(values));
  GfxModel& model = gfx_model();
  GfxDevice* d = DeviceFor(model, ctx, call, device);
  if (d == nullptr) return;
  // The sum is taken in 64 bits, because first 0xFFFFFFFF with count 1 would wrap to 0 in 32 bits
  // and pass. First 252 with count 4 is the last full block that fits.
  if (uint64_t(first) + count > 256) {
    model.WarnOnce(call, "registers past 255");
    return;
  }
  uint32_t base = stage == 0 ? 0 : kPixelConstantBase;
  // A register takes 16 bytes, four floats, and the check above limits the copy to 4096 bytes.
  ctx.memory->ReadBytes(data, d->constants[base + first], count * 16);
  uint64_t mask = stage == 0 ? d->vertexConstantDirty : d->pixelConstantDirty;
  // One bit stands for four registers, with block 0 at bit 63. First 6 and count 5 cover registers
  // 6 to 10, hence blocks 1 and 2, bits 62 and 61. With count 0 the end of the range can wrap to a
  // huge number, and the test of count keeps the loop from running.
  for (uint32_t block = first / 4; block <= (first + count - 1) / 4 && count > 0; ++block) {
    mask |= uint64_t(1) << (63 - block);
  }
  if (stage == 0) {
    d->vertexConstantDirty = mask;
  } else {
    d->pixelConstantDirty = mask;
  }
}

// The common path for calls that bind one resource to a slot. Handle 0 empties the slot; a handle
// of the wrong kind leaves the previous binding in place.
void BindRecord(rex::PPCContext& ctx, const char* call, uint32_t device, BindSlot slot, uint32_t handle,
                uint32_t kinds) {
  LogGfxCall(call, {device, handle});
  GfxModel& model = gfx_model();
  // Bindings belong to the model and not to the device record, so the lock is held from before the
  // lookup until after the bind; info is used within that span.
  GfxModel::Hold lock(model);
  if (DeviceFor(model, ctx, call, device) == nullptr) return;
  GfxModel::ResourceInfo* info = nullptr;
  if (handle != 0) {
    info = model.Find(*ctx.memory, handle, kinds);
    if (info == nullptr) {
      model.WarnOnce(call, "not a resource of its kind");
      return;
    }
  }
  model.Bind(slot, handle, info);
}

// Returns the surface bound to a target slot, or 0 when there is none. It suits the two target
// slots alone, since it accepts nothing but surfaces. It does not log the call, so its callers do.
uint32_t GetBound(rex::PPCContext& ctx, const char* call, uint32_t device, BindSlot slot) {
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  if (DeviceFor(model, ctx, call, device) == nullptr) return 0;
  uint32_t handle = model.bindings().address[size_t(slot)];
  // The handle is looked up again, because its record lies in guest memory and may have changed
  // since it was bound.
  if (handle == 0 || model.Find(*ctx.memory, handle, kSurfaceKinds) == nullptr) return 0;
  auto* s = ctx.memory->View<GfxSurface>(handle);
  // The caller receives a reference of its own and has to release it, or the count never returns
  // to its earlier value.
  s->refs = s->refs + 1;
  return handle;
}

}  // namespace

uint32_t GfxCreateDevice(rex::PPCContext& ctx, uint32_t adapter, uint32_t type, uint32_t window, uint32_t behaviour,
                         uint32_t parameters, uint32_t device_out) {
  LogGfxCall("GfxCreateDevice", {adapter, type, window, behaviour, parameters, device_out});
  // Without a parameter block the model is given a size of 0 by 0.
  uint32_t width = parameters ? ctx.memory->Read<uint32_t>(parameters + kPresentWidth) : 0;
  uint32_t height = parameters ? ctx.memory->Read<uint32_t>(parameters + kPresentHeight) : 0;
  GfxModel& model = gfx_model();
  uint32_t device;
  {
    // The inner scope lets the lock go before guest memory is written below.
    GfxModel::Hold lock(model);
    device = model.CreateDevice(*ctx.memory, width, height);
  }
  // The word is written on failure as well, with 0, so a caller can test either it or the returned
  // code.
  if (device_out != 0) ctx.memory->Write<uint32_t>(device_out, device);
  return device != 0 ? 0 : 0x8007000E;
}

void GfxSetShaderGprAllocation(rex::PPCContext& ctx, uint32_t device, uint32_t flags, uint32_t vertex,
                               uint32_t pixel) {
  LogGfxCall("GfxSetShaderGprAllocation", {device, flags, vertex, pixel});
  GfxModel& model = gfx_model();
  if (GfxDevice* d = DeviceFor(model, ctx, "GfxSetShaderGprAllocation", device)) {
    // The two counts are stored as they come; flags appears in the log but not in the record.
    d->renderState[kRsVertexGprs] = vertex;
    d->renderState[kRsPixelGprs] = pixel;
  }
}

// Gives the number of tiles a surface covers. 1280 x 720 without multisampling is 16 x 45 = 720
// tiles; multisample 1 doubles the height to give 1440, and 2 doubles both sides to give 2880. The
// format does not affect the result.
uint32_t GfxSurfaceTileSize(rex::PPCContext& /*ctx*/, uint32_t width, uint32_t height, uint32_t format,
                            uint32_t multisample) {
  LogGfxCall("GfxSurfaceTileSize", {width, height, format, multisample});
  uint64_t w = uint64_t(width) * (multisample == 2 ? 2 : 1);
  uint64_t h = uint64_t(height) * (multisample == 1 || multisample == 2 ? 2 : 1);
  // Each side is rounded up by itself, so a width of 81 needs two tiles. The product stays in 64
  // bits, since 32-bit sides can give more tiles than 32 bits hold.
  uint64_t tiles = ((w + kTileWidth - 1) / kTileWidth) * ((h + kTileHeight - 1) / kTileHeight);
  // A count too large for the return type is held at the maximum instead of wrapping to a small,
  // believable number.
  return tiles > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(tiles);
}

// Leaves a log entry and changes neither the device nor the model.
void GfxPrepareTitleLaunch(rex::PPCContext& /*ctx*/, uint32_t device) {
  LogGfxCall("GfxPrepareTitleLaunch", {device});
}

void GfxSetRenderTarget(rex::PPCContext& ctx, uint32_t device, uint32_t index, uint32_t surface) {
  // Other targets are turned away before the lock is taken, so such a call cannot disturb the
  // binding of target 0.
  if (index != 0) {
    LogGfxCall("GfxSetRenderTarget", {device, index, surface});
    gfx_model().WarnOnce("GfxSetRenderTarget", "only target 0 is drawn");
    return;
  }
  LogGfxCall("GfxSetRenderTarget", {device, index, surface});
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  if (DeviceFor(model, ctx, "GfxSetRenderTarget", device) == nullptr) return;
  GfxModel::ResourceInfo* info = surface ? model.Find(*ctx.memory, surface, kSurfaceKinds) : nullptr;
  // Surface 0 is a valid request that empties the slot, so it must be told apart from a handle
  // that was not found. The latter keeps the old target.
  if (surface != 0 && info == nullptr) {
    model.WarnOnce("GfxSetRenderTarget", "not a surface");
    return;
  }
  model.Bind(BindSlot::kColourTarget, surface, info);
}

void GfxSetDepthStencilSurface(rex::PPCContext& ctx, uint32_t device, uint32_t surface) {
  BindRecord(ctx, "GfxSetDepthStencilSurface", device, BindSlot::kDepthStencil, surface, kSurfaceKinds);
}

uint32_t GfxGetRenderTarget(rex::PPCContext& ctx, uint32_t device, uint32_t index) {
  LogGfxCall("GfxGetRenderTarget", {device, index});
  // Indices above 0 have no slot in the model, so the answer for them is 0 and no reference is
  // taken.
  return index == 0 ? GetBound(ctx, "GfxGetRenderTarget", device, BindSlot::kColourTarget) : 0;
}

uint32_t GfxGetDepthStencilSurface(rex::PPCContext& ctx, uint32_t device) {
  LogGfxCall("GfxGetDepthStencilSurface", {device});
  return GetBound(ctx, "GfxGetDepthStencilSurface", device, BindSlot::kDepthStencil);
}

void GfxClear(rex::PPCContext& ctx, uint32_t device, uint32_t rect_count, uint32_t rects, uint32_t flags,
              uint32_t colour, float depth, uint32_t stencil) {
  LogGfxCall("GfxClear", {device, rect_count, rects, flags, colour, stencil}, {depth});
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  GfxDevice* d = DeviceFor(model, ctx, "GfxClear", device);
  if (d == nullptr) return;
  // The command carries its own values for colour, depth and stencil, so later calls with other
  // values do not alter this clear. The device record goes along with it, hence the check above.
  model.Append(*ctx.memory, *d, rex::graphics::ClearCommand{flags, colour, depth, stencil, rect_count});
}

// Queues a copy from a bound target into a texture, with an optional clear. For example, flags
// 0x304 has 4 in its low three bits, so the depth surface is the source, and a bit of 0x300 is
// set, so the command is queued even without a texture.
void GfxResolve(rex::PPCContext& ctx, uint32_t device, uint32_t flags, uint32_t source_rect, uint32_t texture,
                uint32_t dest_point, uint32_t level, uint32_t slice, uint32_t clear_colour, float clear_depth,
                uint32_t clear_stencil, uint32_t parameters) {
  // Stays at zero when no clear colour is given, and the command then carries four zeros.
  std::array<float, 4> colour{};
  if (clear_colour != 0) {
    for (uint32_t i = 0; i < 4; ++i) colour[i] = ctx.memory->Read<float>(clear_colour + 4 * i);
  }
  // The log has the depth first, followed by the four colour values only if the caller passed any.
  std::vector<double> floats{clear_depth};
  if (clear_colour != 0) floats.insert(floats.end(), colour.begin(), colour.end());
  LogGfxCall("GfxResolve",
             {device, flags, source_rect, texture, dest_point, level, slice, clear_colour, clear_stencil, parameters},
             std::move(floats));
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  GfxDevice* d = DeviceFor(model, ctx, "GfxResolve", device);
  if (d == nullptr) return;
  rex::graphics::ResolveCommand r;
  r.flags = flags;
  // Any value of the low three bits other than 4 selects the colour target.
  BindSlot source = (flags & 7) == 4 ? BindSlot::kDepthStencil : BindSlot::kColourTarget;
  // The source is what is bound at this moment, so a target set after this call does not change
  // where the resolve reads from.
  r.source = model.Ref(model.bindings().address[size_t(source)], model.bindings().info[size_t(source)]);
  r.texture = model.Ref(texture, texture ? model.Find(*ctx.memory, texture, kTextureKinds) : nullptr);
  // A bad destination is reported but does not end the call, because the clear may still be
  // wanted.
  if (texture != 0 && r.texture.address == 0) model.WarnOnce("GfxResolve", "destination is not a texture");
  r.level = level;
  r.clear_colour = colour;
  r.clear_depth = clear_depth;
  r.clear_stencil = clear_stencil;
  // A resolve into no texture still clears when asked.
  if (r.texture.address == 0 && (flags & 0x300) == 0) return;
  model.Append(*ctx.memory, *d, r);
}

void GfxPresentSimple(rex::PPCContext& /*ctx*/, uint32_t device) { LogGfxCall("GfxPresentSimple", {device}); }

// Ends a frame: the present is counted, handed to the model and then paced. Counting and pacing
// take place even when the device is not valid, so a caller that presents in a loop is still
// paced.
void GfxPresent(rex::PPCContext& ctx, uint32_t device, uint32_t texture, uint32_t parameters) {
  // Pairs with EndFramePresent at the end. The function has no early return between them, and a
  // new one would leave the pair open.
  rex::BeginFramePresent();
  platform().gfx().CountPresent();
  LogGfxCall("GfxPresent", {device, texture, parameters});
  {
    // This scope drops the lock before PaceFrame, so time spent on pacing does not keep other
    // threads from the model.
    GfxModel& model = gfx_model();
    GfxModel::Hold lock(model);
    if (GfxDevice* d = DeviceFor(model, ctx, "GfxPresent", device)) model.Present(*ctx.memory, *d, texture);
  }
  platform().PaceFrame();
  rex::EndFramePresent();
}

// Blending: the packed word is what blending uses; enable(0) switches it
// off and keeps the word.
void GfxSetBlendControl(rex::PPCContext& ctx, uint32_t device, uint32_t target, uint32_t word) {
  LogGfxCall("GfxSetBlendControl", {device, target, word});
  GfxModel& model = gfx_model();
  GfxDevice* d = DeviceFor(model, ctx, "GfxSetBlendControl", device);
  // Targets above 0 are ignored without a warning.
  if (d == nullptr || target != 0) return;
  d->renderState[kRsBlendControl] = word;
  // Setting the word also switches blending on, so a caller that wants it off must call enable(0)
  // afterwards, not before.
  d->renderState[kRsBlendEnable] = 1;
}

void GfxSetAlphaBlendEnable(rex::PPCContext& ctx, uint32_t device, uint32_t enable) {
  // Any nonzero value is stored as 1, the same value GfxSetBlendControl writes.
  SetState(ctx, "GfxSetAlphaBlendEnable", device, kRsBlendEnable, enable != 0 ? 1 : 0);
}

namespace {
// Changes one field of the packed blend word. The source factor takes bits 0 to 4, the operation
// bits 5 to 7 and the destination factor bits 8 to 12: source 6, operation 0 and destination 7
// give 0x706 in those bits. Unlike GfxSetBlendControl, it leaves the enable word alone.
void SetBlendField(rex::PPCContext& ctx, const char* call, uint32_t device, int shift, uint32_t width,
                   uint32_t value) {
  LogGfxCall(call, {device, value});
  GfxModel& model = gfx_model();
  GfxDevice* d = DeviceFor(model, ctx, call, device);
  if (d == nullptr) return;
  // The width must stay below 32 here; the callers pass 5 and 3.
  uint32_t mask = ((1u << width) - 1) << shift;
  d->renderState[kRsBlendControl] = (d->renderState[kRsBlendControl] & ~mask) | ((value << shift) & mask);
}
}  // namespace

void GfxSetSrcBlend(rex::PPCContext& ctx, uint32_t device, uint32_t factor) {
  SetBlendField(ctx, "GfxSetSrcBlend", device, 0, 5, factor);
}
void GfxSetDestBlend(rex::PPCContext& ctx, uint32_t device, uint32_t factor) {
  SetBlendField(ctx, "GfxSetDestBlend", device, 8, 5, factor);
}
void GfxSetBlendOp(rex::PPCContext& ctx, uint32_t device, uint32_t op) {
  SetBlendField(ctx, "GfxSetBlendOp", device, 5, 3, op);
}

void GfxSetAlphaTestEnable(rex::PPCContext& ctx, uint32_t device, uint32_t enable) {
  SetState(ctx, "GfxSetAlphaTestEnable", device, kRsAlphaTestEnable, enable);
}
void GfxSetAlphaFunc(rex::PPCContext& ctx, uint32_t device, uint32_t func) {
  // Keeps the low three bits, so the stored function is from 0 to 7. The depth and stencil
  // functions are trimmed in the same way.
  SetState(ctx, "GfxSetAlphaFunc", device, kRsAlphaFunc, func & 7);
}
// Sets the alpha reference, stored exactly as passed.
void GfxSetRenderStateF(rex::PPCContext& ctx, uint32_t device, uint32_t value) {
  SetState(ctx, "GfxSetRenderStateF", device, kRsAlphaRef, value);
}
void GfxSetDepthEnable(rex::PPCContext& ctx, uint32_t device, uint32_t enable) {
  SetState(ctx, "GfxSetDepthEnable", device, kRsDepthEnable, enable);
}
void GfxSetDepthWriteEnable(rex::PPCContext& ctx, uint32_t device, uint32_t enable) {
  SetState(ctx, "GfxSetDepthWriteEnable", device, kRsDepthWriteEnable, enable);
}
void GfxSetDepthFunc(rex::PPCContext& ctx, uint32_t device, uint32_t func) {
  // A value of 8 would be stored as 0, since nothing above bit 2 is kept.
  SetState(ctx, "GfxSetDepthFunc", device, kRsDepthFunc, func & 7);
}
void GfxSetCullMode(rex::PPCContext& ctx, uint32_t device, uint32_t mode) {
  SetState(ctx, "GfxSetCullMode", device, kRsCullMode, mode);
}
void GfxSetFillMode(rex::PPCContext& ctx, uint32_t device, uint32_t mode) {
  SetState(ctx, "GfxSetFillMode", device, kRsFillMode, mode);
}
void GfxSetStencilEnable(rex::PPCContext& ctx, uint32_t device, uint32_t enable) {
  SetState(ctx, "GfxSetStencilEnable", device, kRsStencilEnable, enable);
}
void GfxSetStencilFunc(rex::PPCContext& ctx, uint32_t device, uint32_t func) {
  SetState(ctx, "GfxSetStencilFunc", device, kRsStencilFunc, func & 7);
}
void GfxSetStencilPassOp(rex::PPCContext& ctx, uint32_t device, uint32_t op) {
  SetState(ctx, "GfxSetStencilPassOp", device, kRsStencilPassOp, op);
}
// Sets the stencil reference, kept to one byte: 0x1FF is stored, and logged, as 0xFF.
void GfxSetRenderStateFlagByte(rex::PPCContext& ctx, uint32_t device, uint32_t value) {
  SetState(ctx, "GfxSetRenderStateFlagByte", device, kRsStencilRef, value & 0xFF);
}
void GfxSetViewportEnable(rex::PPCContext& ctx, uint32_t device, uint32_t enable) {
  SetState(ctx, "GfxSetViewportEnable", device, kRsViewportEnable, enable);
}
void GfxSetViewportControl(rex::PPCContext& ctx, uint32_t device, uint32_t enable) {
  SetState(ctx, "GfxSetViewportControl", device, kRsViewportControl, enable);
}

// Copies a rectangle of four words from guest memory into the clip state. No rectangle means a
// warning and the old clip values stay.
void GfxUpdateViewportRegisters(rex::PPCContext& ctx, uint32_t device, uint32_t rect) {
  LogGfxCall("GfxUpdateViewportRegisters", {device, rect});
  GfxModel& model = gfx_model();
  GfxDevice* d = DeviceFor(model, ctx, "GfxUpdateViewportRegisters", device);
  if (d == nullptr) return;
  if (rect == 0) {
    model.WarnOnce("GfxUpdateViewportRegisters", "no rectangle");
    return;
  }
  // Relies on four state words in a row starting at kRsClipLeft. Reordering those entries of
  // GfxRenderState would send the values to the wrong states.
  for (uint32_t i = 0; i < 4; ++i) d->renderState[kRsClipLeft + i] = ctx.memory->Read<uint32_t>(rect + 4 * i);
}

void GfxSetRenderStateD(rex::PPCContext& ctx, uint32_t device, uint32_t value) {
  SetState(ctx, "GfxSetRenderStateD", device, kRsStateD, value);
}
void GfxSetRenderStateE(rex::PPCContext& ctx, uint32_t device, uint32_t value) {
  SetState(ctx, "GfxSetRenderStateE", device, kRsStateE, value);
}
void GfxSetRenderStateI(rex::PPCContext& ctx, uint32_t device, uint32_t value) {
  SetState(ctx, "GfxSetRenderStateI", device, kRsStateI, value);
}
// This setter and the next hold the smallest and largest point size, stored as passed and without
// a check that one is below the other.
void GfxSetRenderStateJ(rex::PPCContext& ctx, uint32_t device, uint32_t value) {
  SetState(ctx, "GfxSetRenderStateJ", device, kRsPointSizeMin, value);
}
void GfxSetRenderStateK(rex::PPCContext& ctx, uint32_t device, uint32_t value) {
  SetState(ctx, "GfxSetRenderStateK", device, kRsPointSizeMax, value);
}
void GfxSetRenderStateL(rex::PPCContext& ctx, uint32_t device, uint32_t value) {
  // Only the low seven bits are kept, so 0x80 is stored as 0.
  SetState(ctx, "GfxSetRenderStateL", device, kRsStateL, value & 0x7F);
}
// Sets the point sprite word.
void GfxSetRenderStateM(rex::PPCContext& ctx, uint32_t device, uint32_t value) {
  SetState(ctx, "GfxSetRenderStateM", device, kRsPointSprite, value);
}

// Sets the minification filter, a two-bit field in fetch word 3. The value 4 is mapped to 2
// beforehand, because cutting it to two bits would leave 0.
void GfxSetSamplerStateA(rex::PPCContext& ctx, uint32_t device, uint32_t sampler, uint32_t value) {
  SetSamplerField(ctx, "GfxSetSamplerStateA", device, sampler, 3, kMinFilterShift, 2, value == 4 ? 2 : value);
}
// Sets the magnification filter, with the same mapping of 4 to 2.
void GfxSetSamplerStateB(rex::PPCContext& ctx, uint32_t device, uint32_t sampler, uint32_t value) {
  SetSamplerField(ctx, "GfxSetSamplerStateB", device, sampler, 3, kMagFilterShift, 2, value == 4 ? 2 : value);
}
void GfxSetSamplerStateE(rex::PPCContext& ctx, uint32_t device, uint32_t sampler, uint32_t value) {
  // The field has four bits, so larger values are held at 15; without the clamp 16 would be cut to
  // 0.
  SetSamplerField(ctx, "GfxSetSamplerStateE", device, sampler, 3, kAnisoShift, 4, value > 15 ? 15 : value);
}
void GfxSetSamplerStateF(rex::PPCContext& ctx, uint32_t device, uint32_t sampler, uint32_t value) {
  // Replaces the whole of fetch word 4. GfxSetTexture leaves that word out of its copy, so the
  // value lasts across texture changes.
  SetSamplerField(ctx, "GfxSetSamplerStateF", device, sampler, 4, 0, 32, value);
}

namespace {
// Stores a sampler value in its own array of the record. It touches neither the fetch words nor
// the dirty mask, so the value does not mark the sampler as changed. A sampler out of range is
// ignored without a warning.
void SetSamplerRecordOnly(rex::PPCContext& ctx, const char* call, uint32_t device, uint32_t sampler, uint32_t value,
                          bool c) {
  LogGfxCall(call, {device, sampler, value});
  GfxModel& model = gfx_model();
  GfxDevice* d = DeviceFor(model, ctx, call, device);
  if (d == nullptr || sampler >= kSamplers) return;
  (c ? d->samplerStateC : d->samplerStateD)[sampler] = value;
}
}  // namespace

void GfxSetSamplerStateC(rex::PPCContext& ctx, uint32_t device, uint32_t sampler, uint32_t value) {
  SetSamplerRecordOnly(ctx, "GfxSetSamplerStateC", device, sampler, value, true);
}
void GfxSetSamplerStateD(rex::PPCContext& ctx, uint32_t device, uint32_t sampler, uint32_t value) {
  SetSamplerRecordOnly(ctx, "GfxSetSamplerStateD", device, sampler, value, false);
}

// Merges a texture's fetch words into a sampler of the device record and queues the texture for
// the model. It takes no lock. The device, the sampler number and the kind of the texture are
// checked before anything is written, so a refused call leaves the sampler as it was.
void GfxSetTexture(rex::PPCContext& ctx, uint32_t device, uint32_t sampler, uint32_t texture, uint64_t dirty) {
  LogGfxCall("GfxSetTexture", {device, sampler, texture, dirty});
  GfxModel& model = gfx_model();
  GfxDevice* d = DeviceFor(model, ctx, "GfxSetTexture", device);
  if (d == nullptr) return;
  if (sampler >= kSamplers) {
    model.WarnOnce("GfxSetTexture", "no such sampler");
    return;
  }
  if (texture != 0 && GfxModel::DecodedKind(*ctx.memory, texture, kTextureKinds) < 0) {
    model.WarnOnce("GfxSetTexture", "not a texture");
    return;
  }
  // The texture's words replace the sampler's, but for its sampler fields;
  // the host binding follows under the draw's hold of the lock.
  GfxFetchConstant& f = d->fetch[sampler];
  // Starts at zero, so texture 0 clears the texture's part of the words while the sampler's own
  // fields remain.
  GfxFetchConstant t{};
  if (texture != 0) t = ctx.memory->View<GfxTextureHeader>(texture)->fetch;
  // Bits inside the mask stay with the sampler and the rest come from the texture. Filters set
  // before a texture is bound therefore still hold after it; word 3 is merged in the same way.
  f.words[0] = (f.words[0] & kFetchWord0SamplerMask) | (t.words[0] & ~kFetchWord0SamplerMask);
  f.words[1] = t.words[1];
  f.words[2] = t.words[2];
  f.words[3] = (f.words[3] & kFetchWord3SamplerMask) | (t.words[3] & ~kFetchWord3SamplerMask);
  // Word 4 is passed over because GfxSetSamplerStateF owns it.
  f.words[5] = t.words[5];
  model.QueueTexture(sampler, texture);
  // The caller's mask is added to the sampler's own bit and to the marks already waiting.
  d->fetchConstantDirty = d->fetchConstantDirty | dirty | (uint64_t(1) << (31 - sampler));
}

// Vertex constants; the FB variant below passes stage 1 for pixel constants. The same register
// number in the two calls reaches different places in the array.
void GfxSetShaderConstantsF(rex::PPCContext& ctx, uint32_t device, uint32_t first, uint32_t data, uint32_t count) {
  SetConstants(ctx, "GfxSetShaderConstantsF", device, first, data, count, 0);
}
void GfxSetShaderConstantsFB(rex::PPCContext& ctx, uint32_t device, uint32_t first, uint32_t data, uint32_t count) {
  SetConstants(ctx, "GfxSetShaderConstantsFB", device, first, data, count, 1);
}

// The kind mask limits the slot to declarations, so a shader handle passed by mistake is refused
// and the current declaration stays. The two shader setters below each accept their own kind in
// the same way.
void GfxSetVertexDeclaration(rex::PPCContext& ctx, uint32_t device, uint32_t declaration) {
  BindRecord(ctx, "GfxSetVertexDeclaration", device, BindSlot::kDeclaration, declaration,
             1u << kResourceDeclaration);
}
void GfxSetVertexShader(rex::PPCContext& ctx, uint32_t device, uint32_t shader) {
  BindRecord(ctx, "GfxSetVertexShader", device, BindSlot::kVertexShader, shader, 1u << kResourceVertexShader);
}
void GfxSetPixelShader(rex::PPCContext& ctx, uint32_t device, uint32_t shader) {
  BindRecord(ctx, "GfxSetPixelShader", device, BindSlot::kPixelShader, shader, 1u << kResourcePixelShader);
}

// Binds the vertex buffer that GfxDrawVerticesB and GfxDrawIndexedVertices depend on, together
// with its offset and stride. Buffer 0 empties the slot. The dirty mask is logged and not used
// further.
void GfxSetStreamSource(rex::PPCContext& ctx, uint32_t device, uint32_t stream, uint32_t buffer, uint32_t offset,
                        uint32_t stride, uint64_t dirty) {
  LogGfxCall("GfxSetStreamSource", {device, stream, buffer, offset, stride, dirty});
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  if (DeviceFor(model, ctx, "GfxSetStreamSource", device) == nullptr) return;
  if (stream != 0) {
    model.WarnOnce("GfxSetStreamSource", "only stream 0 is drawn");
    return;
  }
  GfxModel::ResourceInfo* info = buffer ? model.Find(*ctx.memory, buffer, 1u << kResourceBuffer) : nullptr;
  if (buffer != 0 && info == nullptr) {
    model.WarnOnce("GfxSetStreamSource", "not a vertex buffer");
    return;
  }
  model.Bind(BindSlot::kVertexStream, buffer, info, offset, stride);
}

// Despite its name this binds the index buffer and has no effect on the vertex stream.
void GfxSetStreamSourceB(rex::PPCContext& ctx, uint32_t device, uint32_t index_buffer) {
  BindRecord(ctx, "GfxSetStreamSourceB", device, BindSlot::kIndexBuffer, index_buffer, 1u << kResourceIndexBuffer);
}

// Draws count vertices from the bound stream, beginning at first. Stream, shaders and targets are
// not arguments, so they must be bound before the call.
void GfxDrawVerticesB(rex::PPCContext& ctx, uint32_t device, uint32_t primitive, uint32_t first, uint32_t count) {
  LogGfxCall("GfxDrawVerticesB", {device, primitive, first, count});
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  GfxDevice* d = DeviceFor(model, ctx, "GfxDrawVerticesB", device);
  if (d == nullptr) return;
  rex::graphics::DrawCommand draw;
  draw.kind = rex::graphics::DrawKind::kStream;
  // The command stores the primitive in 8 bits; higher bits of the argument are dropped.
  draw.primitive = uint8_t(primitive);
  draw.start = first;
  draw.count = count;
  model.Draw(*ctx.memory, *d, draw);
}

void GfxDrawIndexedVertices(rex::PPCContext& ctx, uint32_t device, uint32_t primitive, int32_t base,
                            uint32_t start, uint32_t count) {
  // The base is signed, and going through uint32_t logs -1 as 0xFFFFFFFF; a direct conversion
  // would fill all 64 bits.
  LogGfxCall("GfxDrawIndexedVertices", {device, primitive, uint64_t(uint32_t(base)), start, count});
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  GfxDevice* d = DeviceFor(model, ctx, "GfxDrawIndexedVertices", device);
  if (d == nullptr) return;
  rex::graphics::DrawCommand draw;
  draw.kind = rex::graphics::DrawKind::kIndexed;
  draw.primitive = uint8_t(primitive);
  draw.base = base;
  draw.start = start;
  draw.count = count;
  model.Draw(*ctx.memory, *d, draw);
}


// First half of a draw whose vertices the caller writes itself. It reserves count * stride bytes,
// opens the draw and returns the address to fill; GfxDrawPrologue then submits it. The lock is not
// held between the two calls, while the vertices are written. A result of 0 means there is no room
// or no device, and the caller must not write.
uint32_t GfxDrawVertices(rex::PPCContext& ctx, uint32_t device, uint32_t primitive, uint32_t count, uint32_t stride) {
  LogGfxCall("GfxDrawVertices", {device, primitive, count, stride});
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  GfxDevice* d = DeviceFor(model, ctx, "GfxDrawVertices", device);
  if (d == nullptr) return 0;
  // Computed in 64 bits so that a large product is compared with the region size as it is. 0x10000
  // vertices of 0x10000 bytes would wrap to 0 in 32 bits.
  uint64_t bytes = uint64_t(count) * stride;
  uint32_t room = bytes > GfxModel::kInlineRegionSize ? 0 : model.InlineRoom(uint32_t(bytes));
  if (room == 0) {
    // The failed request opens no draw of its own.
    model.DropInline();
    return 0;
  }
  rex::graphics::DrawCommand draw;
  draw.kind = rex::graphics::DrawKind::kInline;
  draw.primitive = uint8_t(primitive);
  draw.count = count;
  // The command notes the address now, but the vertices there are not ready until the caller has
  // written them, which is why the draw is opened here and not submitted.
  draw.inline_address = room;
  draw.inline_stride = stride;
  model.OpenInline(draw);
  return room;
}

// Second half of an inline draw, called after the vertices are in place. Device state is read at
// this point, so changes made since GfxDrawVertices take part in the draw.
void GfxDrawPrologue(rex::PPCContext& ctx, uint32_t device) {
  LogGfxCall("GfxDrawPrologue", {device});
  GfxModel& model = gfx_model();
  GfxModel::Hold lock(model);
  GfxDevice* d = DeviceFor(model, ctx, "GfxDrawPrologue", device);
  if (d == nullptr) return;
  // CloseInline may give null, and then nothing is drawn.
  if (const rex::graphics::DrawCommand* draw = model.CloseInline()) model.Draw(*ctx.memory, *d, *draw);
}

}  // namespace zt::console
