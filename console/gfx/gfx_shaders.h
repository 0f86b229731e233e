#pragma once
// Shader creation and linking of the console's graphics library. The
// creation calls validate the container (console/gfx/shader_container.h)
// against its own sizes and offsets, copy its virtual part to the heap and
// its physical part to graphics memory and keep no pointer into it; a
// container that does not validate gives 0 with one log line naming why.
#include <cstdint>

namespace rex {
struct PPCContext;
}

namespace zt::console {

uint32_t GfxCreateVertexShader(rex::PPCContext& ctx, uint32_t container);
uint32_t GfxCreatePixelShader(rex::PPCContext& ctx, uint32_t container);
// Prepares `vertex_shader` for `declaration`, the stride of each stream the
// declaration uses (`strides`: one 32-bit word per stream) and
// `pixel_shader` (0 for none): each input word is matched to the element
// of its usage and usage index, each of the pixel program's interpolators
// to the vertex program's of its register and mask.
void GfxLinkVertexShader(rex::PPCContext& ctx, uint32_t vertex_shader, uint32_t flags, uint32_t declaration,
                         uint32_t strides, uint32_t pixel_shader);

}  // namespace zt::console
