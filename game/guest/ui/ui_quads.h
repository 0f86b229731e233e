#pragma once
// The interface quad list: building quads, appending them, the interface's
// textures and render resources, and the colour blends of the sprites.
// The render pass that draws the list is in ui_render_pass.h.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
class Memory;
}  // namespace rex

namespace zt::guest::ui {

struct UiQuad;

// Builds one UiQuad: the vertices' positions 0.0, the control byte and
// both texture ids 0; the vertices' colours and coordinates stay as they
// were.
void UiQuadConstruct(rex::PPCContext& ctx, uint32_t quad);
// The same on a viewed quad with the interface's zero already read (a run
// of quads built one after another).
void UiQuadConstruct(UiQuad& q, float zero);
// The whole 152-byte quad at `src` into `dst`.
void UiQuadFill(rex::PPCContext& ctx, uint32_t dst, uint32_t src);
// Copies the quad into the list's next entry; a full list (512) drops it.
void AddUiQuad(rex::PPCContext& ctx, uint32_t list, uint32_t quad);
// The texture of an id: 0 to 18 the table's, -n the n-th catalogue pack's
// (0 when there is none), anything else 0.
uint32_t UiTextureForId(rex::PPCContext& ctx, uint32_t table, int32_t id);

// a + (b - a) x t for each byte in memory order, t clamped to zero and the
// image's limit; the colours as the words that hold those bytes.
uint32_t LerpColour(const rex::Memory& m, uint32_t a, uint32_t b, float t);
// The same into the word at `result`.
void ColourLerp(rex::PPCContext& ctx, uint32_t result, uint32_t a, uint32_t b, float t);
// ColourLerp on the four consecutive words at `a` and `b`.
void ColourLerp4(rex::PPCContext& ctx, uint32_t result, uint32_t a, uint32_t b, float t);

// Puts the quad list's, textures' and render pass's own entries into the
// table.
void RegisterUiRenderEntries(rex::FunctionTable& table);

}  // namespace zt::guest::ui
