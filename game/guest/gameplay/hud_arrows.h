#pragma once
// The heads-up note arrows: one camera-facing quad of a fixed screen size
// per arrow of the play holder's list, written straight into the graphics
// command stream by the overlay pass.
#include <cstdint>

#include "runtime/rex/ppc/context.h"
#include "runtime/rex/ppc/hook.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::gameplay {

// Hooks inside DrawHud. The aspect hook runs only on a widescreen display
// with the horizontal factor in f0, which it may change. The screen
// position hook runs before the vertices are written, with the arrow in r31
// and the transformed position (x, y, z, w) at r1+80..+92; it only reads.
extern rex::HookPoint kHudAspectHook;
extern rex::HookPoint kArrowScreenPosHook;
inline constexpr uint32_t kHudClipOffset = 80;

// The 28-byte vertex of an arrow quad.
inline constexpr uint32_t kHudVertexSize = 28;
inline constexpr uint32_t kQuadListPrimitive = 13;

// Draws every arrow of the list through DrawHud's table entry.
void DrawHudList(rex::PPCContext& ctx, uint32_t list);
// Reached through the table at the game's known address.
void DrawHud(rex::PPCContext& ctx, uint32_t arrow);

void RegisterHudArrowFunctions(rex::FunctionTable& table);

}  // namespace zt::guest::gameplay
