/*
 * Builds buffer headers in guest memory and hands graphics calls to the platform's recorder. The
 * two Xgr functions work on the header alone: one fills it, the other moves its data address. The
 * remaining calls pack their arguments into a GfxCall and change no guest memory.
 */
#include <vector>

#include "console/gfx/gfx.h"
#include "console/gfx/recorder.h"
#include "console/platform.h"
#include "console/sys/system.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {
namespace {

// Integers travel as 64-bit values, so the 64-bit dirty masks keep their upper half. The last
// member of the GfxCall stays empty.
void Record(const char* name, std::vector<uint64_t> ints, std::vector<double> floats = {}) {
  platform().gfx().Record(GfxCall{name, std::move(ints), std::move(floats), {}});
}

}  // namespace

void XgrInitResourceHeader(rex::PPCContext& ctx, uint32_t header, uint32_t length, uint32_t usage,
                           uint32_t offset) {
  // The whole header is reset first, so fields not set below do not keep what the memory held
  // before.
  GfxResource* r = ctx.memory->View<GfxResource>(header);
  *r = GfxResource{};
  r->kind = kResourceBuffer;
  r->refs = 1;
  r->data = offset;
  r->size = length;
  r->usage = usage;
}

void XgrOffsetResourceBase(rex::PPCContext& ctx, uint32_t header, uint32_t data) {
  GfxResource* r = ctx.memory->View<GfxResource>(header);
  // Adds to the stored value: a header made with offset 0x40 and moved by 0x1000 ends at 0x1040. A
  // second call adds again.
  r->data = r->data + data;
}

void GfxSetShaderConstantsF(rex::PPCContext& ctx, uint32_t device, uint32_t first, uint32_t data, uint32_t count) {
  std::vector<double> values;
  // A register is four floats, so count 2 reads 8 floats, 32 bytes, from data.
  for (uint32_t i = 0; i < 4 * count; ++i) values.push_back(ctx.memory->Read<float>(data + 4 * i));
  Record("GfxSetShaderConstantsF", {device, first, data, count}, std::move(values));
}

void GfxSetTexture(rex::PPCContext& /*ctx*/, uint32_t device, uint32_t sampler, uint32_t texture, uint64_t dirty) {
  Record("GfxSetTexture", {device, sampler, texture, dirty});
}

void GfxSetStreamSource(rex::PPCContext& /*ctx*/, uint32_t device, uint32_t stream, uint32_t buffer,
                        uint32_t offset, uint32_t stride, uint64_t dirty) {
  Record("GfxSetStreamSource", {device, stream, buffer, offset, stride, dirty});
}

void GfxDrawVerticesB(rex::PPCContext& /*ctx*/, uint32_t device, uint32_t primitive, uint32_t first,
                      uint32_t count) {
  Record("GfxDrawVerticesB", {device, primitive, first, count});
}

}  // namespace zt::console
