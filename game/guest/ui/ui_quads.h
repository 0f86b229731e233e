#pragma once
// The interface quad list: building quads, appending them, the interface's
// textures and render resources, and the render pass that draws the list
// through the console graphics layer.
#include <cstdint>

#include "runtime/rex/ppc/context.h"

namespace rex {
class FunctionTable;
}

namespace zt::guest::ui {

// Builds one UiQuad: the vertices' positions 0.0, the control byte and
// both texture ids 0; the vertices' colours and coordinates stay as they
// were.
void UiQuadConstruct(rex::PPCContext& ctx, uint32_t quad);

// Puts the quad list's, textures' and render pass's own entries into the
// table.
void RegisterUiRenderEntries(rex::FunctionTable& table);

}  // namespace zt::guest::ui
