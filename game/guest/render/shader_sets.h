#pragma once
// The renderer's 28 shader sets: one vertex declaration, one vertex shader
// and one pixel shader bound together (ShaderSet, in render_services.h),
// kept in the ShaderSetTable and filled once by the built-in shader
// creation.
#include <cstddef>
#include <cstdint>

#include "game/guest/image_data.h"
#include "game/guest/render/render_services.h"
#include "game/guest/render/vertex_declarations.h"
#include "runtime/rex/memory/be.h"
#include "runtime/rex/ppc/context.h"

namespace zt::guest::render {

// The end element of a vertex element list: stream kEndElementStream
// (vertex_declarations.h), this type, the rest 0.
inline constexpr uint32_t kEndElementType = 0xFFFFFFFF;

// Slot n of the table.
constexpr uint32_t ShaderSetSlot(uint32_t n) { return image::Read(image::kShaderSetTable) + n * sizeof(ShaderSet); }

// Creates the declaration, the vertex shader and the pixel shader of a set
// into `set` (each input may be 0: that step is left out), storing each
// handle before testing it, then links them with a one-entry stride array
// holding `stride`. 1 when every step succeeded; 0 at the first failure,
// leaving what was made before it in the set.
uint32_t CreateShaderSet(rex::PPCContext& ctx, uint32_t set, uint32_t elements, uint32_t vertex_container,
                         uint32_t pixel_container, uint32_t stride);

}  // namespace zt::guest::render
