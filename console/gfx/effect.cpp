/*
 * Creates, releases and queries effects kept as 16-byte records in guest memory. The address of a
 * record is the effect's handle, and its magic word tells whether it is alive. Release and the two
 * name lookups pass through Effect(), which checks that word, so a bad handle is turned away in
 * one place.
 */
#include "console/gfx/effect.h"

#include "console/gfx/gfx_log.h"
#include "runtime/rex/logging.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/memory/heap.h"
#include "runtime/rex/memory/memory.h"
#include "runtime/rex/ppc/context.h"

namespace zt::console {
namespace {

// The fields are big-endian because the record lies in guest memory.
struct EffectRecord {
  rex::be<uint32_t> magic;    // kEffectMagic while the effect lives
  rex::be<uint32_t> device;
  rex::be<uint32_t> flags;
  rex::be<uint32_t> lookups;  // handles given so far
};
static_assert(sizeof(EffectRecord) == 16);

// Handles lie above the record's address, one per lookup.
constexpr uint32_t kHandleBase = 0x100;

// The checks run from cheap to costly, and the memory must be known to be committed before the
// magic word is read.
EffectRecord* Effect(rex::PPCContext& ctx, uint32_t effect) {
  if (effect == 0 || effect % 4 != 0 || !ctx.memory->IsCommitted(effect, sizeof(EffectRecord))) return nullptr;
  EffectRecord* e = ctx.memory->View<EffectRecord>(effect);
  return e->magic == kEffectMagic ? e : nullptr;
}

uint32_t Lookup(rex::PPCContext& ctx, const char* call, uint32_t effect, uint32_t name) {
  // At most 256 is passed as the length limit for the name. The text serves the log; it plays no
  // part in choosing the handle.
  std::string text = name != 0 ? ctx.memory->ReadCString(name, 256) : std::string();
  LogGfxCall(call, {effect, name}, {}, text);
  EffectRecord* e = Effect(ctx, effect);
  if (e == nullptr || name == 0) return 0;
  uint32_t n = e->lookups;
  e->lookups = n + 1;
  // For an effect at 0x40001000 the first lookup gives 0x40001100 and the second 0x40001101, even
  // for the same name. Callers must therefore not compare handles to see whether two names match.
  return effect + kHandleBase + n;
}

}  // namespace

uint32_t FxCreateEffect(rex::PPCContext& ctx, uint32_t device, uint32_t buffer, uint32_t flags, uint32_t effect_out) {
  LogGfxCall("FxCreateEffect", {device, buffer, flags, effect_out});
  if (buffer == 0) {
    REX_CORE_WARN("[gfx] FxCreateEffect: no compiled effect given");
    return kFxFailed;
  }
  uint32_t effect = ctx.memory->heap().Allocate(sizeof(EffectRecord));
  if (effect == 0) return kFxFailed;
  EffectRecord* e = ctx.memory->View<EffectRecord>(effect);
  e->magic = kEffectMagic;
  e->device = device;
  e->flags = flags;
  e->lookups = 0;
  // The out word is optional and is written after the record is complete.
  if (effect_out != 0) ctx.memory->Write<uint32_t>(effect_out, effect);
  return 0;
}

void FxReleaseEffect(rex::PPCContext& ctx, uint32_t effect, uint32_t device) {
  LogGfxCall("FxReleaseEffect", {effect, device});
  EffectRecord* e = Effect(ctx, effect);
  if (e == nullptr) return;
  // The mark goes before the memory is freed, since Effect() judges by it and the bytes may
  // outlive the release.
  e->magic = 0;
  ctx.memory->heap().Free(effect);
}

uint32_t FxGetParameterByName(rex::PPCContext& ctx, uint32_t effect, uint32_t /*parent*/, uint32_t name) {
  return Lookup(ctx, "FxGetParameterByName", effect, name);
}

uint32_t FxGetTechniqueByName(rex::PPCContext& ctx, uint32_t effect, uint32_t name) {
  return Lookup(ctx, "FxGetTechniqueByName", effect, name);
}

}  // namespace zt::console
