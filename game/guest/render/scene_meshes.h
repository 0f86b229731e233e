#pragma once
// The moving models of the main view: instances along the city's closed
// paths, each drawn with its world transform.
#include <cstdint>

#include "game/guest/scene/math.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

void DrawSceneMeshes(rex::PPCContext& ctx);
// The pass's clock: advanced by the music time's step since the last call,
// never by less than zero (a step back or a not-a-number step adds none);
// answers the new clock.
float AdvanceSceneMeshClock(rex::PPCContext& ctx, float music_time);
// Truncation toward zero into 32 bits, saturating at either end; a
// not-a-number gives the most negative value.
int32_t TruncateToInt32(float v);
void BeginSceneMeshes(rex::PPCContext& ctx);
// `instance` the model's world transform (row 3 the translation); `slot`
// below the count of the routine's model list.
void DrawSceneMeshInstanceA(rex::PPCContext& ctx, const scene::Mat4& instance, uint32_t slot);
void DrawSceneMeshInstanceB(rex::PPCContext& ctx, const scene::Mat4& instance, uint32_t slot);
void DrawSceneMeshInstanceC(rex::PPCContext& ctx, const scene::Mat4& instance, uint32_t slot);

}  // namespace zt::guest::render
