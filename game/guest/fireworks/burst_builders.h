#pragma once
// The burst builders: each turns the dispatcher's working copy of a
// firework section into emitters and starts them with StartEmitter
// commands on the command ring; and the trail emitter and colour keys they
// share. Builder n serves burst kind n + 2.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::fireworks {

// The trail emitter of a section's emitter flags, or 0 when they are 0.
uint32_t CreateBurstEmitter(rex::PPCContext& ctx, uint32_t flags, float radius, float speed);
// Rebuilds the key list at `key_list` for `scheme` from palette row
// `index` (bounded to the palette's rows); every scheme ends with a
// closing key.
void SetEmitterKeys(rex::PPCContext& ctx, uint32_t key_list, uint32_t scheme, uint32_t index, float t);
// The shell burst's key list: eight patterns of palette colours of row A.
void SetEmitterKeysKind3(rex::PPCContext& ctx, uint32_t key_list, uint32_t pattern, uint32_t index);
// The four-lane key value of colour `column` of palette row `index`.
void PaletteKeyValue(rex::PPCContext& ctx, uint32_t out, uint32_t index, uint32_t column);

// (position, motion vector, colour A, colour B, section); kinds 1 and 10
// also take the console address of their 64-byte rotation matrix, kind 16
// the model shape.
void BuildBurstKind0(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t b,
                     uint32_t section);
void BuildBurstKind1(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t b,
                     uint32_t section, uint32_t matrix);
void BuildBurstKind2(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t b,
                     uint32_t section);
void BuildBurstKind3(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t b,
                     uint32_t section);
void BuildBurstKind4(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t b,
                     uint32_t section);
void BuildBurstKind5(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t b,
                     uint32_t section);
void BuildBurstKind6(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t b,
                     uint32_t section);
void BuildBurstKind7(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t b,
                     uint32_t section);
void BuildBurstKind8(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t b,
                     uint32_t section);
void BuildBurstKind9(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t b,
                     uint32_t section);
void BuildBurstKind10(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t b,
                      uint32_t section, uint32_t matrix);
// The model-shape burst: nothing without a model shape.
void BuildBurstKind16(rex::PPCContext& ctx, uint32_t position, uint32_t velocity, uint32_t a, uint32_t b,
                      uint32_t section, uint32_t model);

void RegisterBurstBuilders(rex::FunctionTable& table);

}  // namespace zt::guest::fireworks
